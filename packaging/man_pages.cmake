# Man pages installed as Debian installs them: compressed with gzip -9n, so the .gz holds
# neither the file's name nor a time and every build makes the same bytes.
include(GNUInstallDirs)
find_program(ZELVOK_GZIP gzip REQUIRED)

# Installs the page PAGE, a file in the build tree (configured, or made by another step of the
# build), as share/man/manN/NAME.N.gz; N comes from PAGE's extension. The .gz is made beside
# PAGE and remade whenever PAGE changes.
function(zelvok_install_man_page page)
  cmake_path(GET page FILENAME name)
  cmake_path(GET page EXTENSION LAST_ONLY extension)
  string(SUBSTRING "${extension}" 1 -1 section)
  # -k keeps PAGE for whatever else reads it; -f replaces the .gz of an earlier build.
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND ${ZELVOK_GZIP} -9nkf ${page}
                     DEPENDS ${page}
                     COMMENT "Compressing man page ${name}"
                     VERBATIM)
  add_custom_target(man-${name} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# Installs ALIAS (e.g. zelvok-jtag-sim.1) as a symbolic link to the page PAGE installed by
# zelvok_install_man_page, in the same section: Debian prefers a link to a .so page.
function(zelvok_install_man_alias alias page)
  cmake_path(GET page FILENAME name)
  cmake_path(GET page PARENT_PATH directory)
  cmake_path(GET page EXTENSION LAST_ONLY extension)
  string(SUBSTRING "${extension}" 1 -1 section)
  # Relative, so that it holds wherever the manual is installed.
  file(CREATE_LINK ${name}.gz ${directory}/${alias}.gz SYMBOLIC)
  install(FILES ${directory}/${alias}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
