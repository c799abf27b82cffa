# The Windows package: zelvok-jtag-cli-VERSION-win64.zip with the program, the README, the
# copyright and licence, and the manual as plain text, all at the top of one folder. Neither
# port-I/O DLL is in it: the user installs one with its driver.
find_program(ZELVOK_GROFF groff REQUIRED)

install(TARGETS zelvok-jtag-cli RUNTIME DESTINATION .)
# The manual is the man page, its option list from the option table (made by the Windows
# program of the build, under wine), set as UTF-8 text 78 columns wide with Windows' line ends.
configure_file(zelvok-jtag-cli.1.in zelvok-jtag-cli.1.template @ONLY)
set(ZELVOK_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/zelvok-jtag-cli.txt)
add_custom_command(OUTPUT ${ZELVOK_MANUAL}
                   COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:zelvok-cli-man>
                           ${CMAKE_CURRENT_BINARY_DIR}/zelvok-jtag-cli.1.template
                           ${CMAKE_CURRENT_BINARY_DIR}/zelvok-jtag-cli.1
                   COMMAND sh -c "${ZELVOK_GROFF} -man -Tutf8 -P-cbou -rLL=78n \"$1\" | sed 's/$/\\r/' >\"$2\""
                           sh ${CMAKE_CURRENT_BINARY_DIR}/zelvok-jtag-cli.1 ${ZELVOK_MANUAL}
                   DEPENDS zelvok-cli-man ${CMAKE_CURRENT_BINARY_DIR}/zelvok-jtag-cli.1.template
                   COMMENT "Making the manual of zelvok-jtag-cli as text"
                   VERBATIM)
add_custom_target(windows-manual ALL DEPENDS ${ZELVOK_MANUAL})
install(FILES ${ZELVOK_MANUAL} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES copyright DESTINATION . RENAME copyright.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zelvok-jtag-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelvok Jtag developers")
set(CPACK_PACKAGE_FILE_NAME zelvok-jtag-cli-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
