# The Windows package: zelvok-jtag-VERSION-win64.zip or -win32.zip with the window, the
# simulated window and the command line, the trap handler trap.bin, a README and the command
# line's manual as Windows text (CR LF), and the copyright, all at the top of one folder.
# Neither port-I/O DLL is in it: the user installs one with its driver.
find_program(ZELVOK_GROFF groff REQUIRED)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ZELVOK_BITS 32)
  set(ZELVOK_WINDOWS_NAME "32-bit Windows")
  set(ZELVOK_PACKAGE_SUFFIX win32)
  set(ZELVOK_INPOUT_DLL inpout32.dll)
  set(ZELVOK_WINRING0_DLL WinRing0.dll)
  set(ZELVOK_WINRING0_SYS WinRing0.sys)
else()
  set(ZELVOK_BITS 64)
  set(ZELVOK_WINDOWS_NAME "64-bit Windows")
  set(ZELVOK_PACKAGE_SUFFIX win64)
  set(ZELVOK_INPOUT_DLL inpoutx64.dll)
  set(ZELVOK_WINRING0_DLL WinRing0x64.dll)
  set(ZELVOK_WINRING0_SYS WinRing0x64.sys)
endif()

install(TARGETS zelvok-jtag-cli RUNTIME DESTINATION .)
# Beside the programs, the first place connect looks for it.
install(FILES ${ZELVOK_TRAP_IMAGE} DESTINATION .)
if(ZELVOK_BUILD_GUI)
  install(TARGETS zelvok-jtag zelvok-jtag-sim RUNTIME DESTINATION .)
endif()

# Text files as Windows' own: every line ends with CR LF.
function(zelvok_windows_text output input)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "sed 's/\\r*$/\\r/' \"$1\" >\"$2\"" sh ${input} ${output}
                     DEPENDS ${input}
                     VERBATIM)
endfunction()

# The manual is the man page, its option list from the option table (made by the Windows
# program of the build, under wine), set as UTF-8 text 78 columns wide.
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
configure_file(windows-readme.txt.in windows-readme.txt @ONLY)
set(ZELVOK_WINDOWS_README ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
zelvok_windows_text(${ZELVOK_WINDOWS_README} ${CMAKE_CURRENT_BINARY_DIR}/windows-readme.txt)
set(ZELVOK_WINDOWS_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/copyright.txt)
zelvok_windows_text(${ZELVOK_WINDOWS_COPYRIGHT} ${CMAKE_CURRENT_SOURCE_DIR}/copyright)
add_custom_target(windows-manual ALL
                  DEPENDS ${ZELVOK_MANUAL} ${ZELVOK_WINDOWS_README} ${ZELVOK_WINDOWS_COPYRIGHT})
install(FILES ${ZELVOK_MANUAL} ${ZELVOK_WINDOWS_README} ${ZELVOK_WINDOWS_COPYRIGHT}
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zelvok-jtag)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelvok Jtag developers")
set(CPACK_PACKAGE_FILE_NAME zelvok-jtag-${PROJECT_VERSION}-${ZELVOK_PACKAGE_SUFFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
