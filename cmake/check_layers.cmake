# Fails the build when a source file includes a header of a layer it may not reach. The layers,
# bottom up: port, jtag, link, board, flash, then the front ends cli and app; each may include
# its own headers and those of the layers below it, never one above or beside it. The simulated
# board (sim/) includes only its own headers, but for the two files that put it behind the
# port layer's driver interface and hand it to the programs; of the window, only the entry of
# the simulated window reaches the board.
#   cmake -DROOT=<source dir> -DSTAMP=<file to touch> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_port port)
set(allowed_files files port)
set(allowed_jtag jtag port)
set(allowed_link link jtag port)
set(allowed_program program files link jtag port)
set(allowed_board board program files link jtag port)
set(allowed_flash flash board program files link jtag port)
set(allowed_cli cli flash board program files link jtag port sim)
set(allowed_app app flash board program files link jtag port)
set(allowed_sim sim)
# The glue between the board and the host programs, by folder and file name.
set(allowed_sim/sim_port_driver sim port)
set(allowed_sim/simulated_pc sim port board)
set(allowed_app/jtag_up_sim app board port sim)

set(problems "")
foreach(layer port files jtag link program board flash cli app sim)
  file(GLOB sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    cmake_path(GET source STEM stem)
    if(DEFINED allowed_${layer}/${stem})
      set(allowed ${allowed_${layer}/${stem}})
    else()
      set(allowed ${allowed_${layer}})
    endif()
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
      if(NOT included IN_LIST allowed)
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE shown)
        string(REPLACE ";" ", " reach "${allowed}")
        string(APPEND problems "\n  ${shown}: ${line} (it may include only ${reach})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "A layer includes what it may not reach:${problems}")
endif()
file(TOUCH "${STAMP}")
