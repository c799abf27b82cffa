# Fails the build when a source file, in its folder or any folder below it, includes a header
# of a layer it may not reach (the layers are in layers.cmake): a host layer reaches itself and
# the host layers below it, a front end every host layer, the simulated board only itself; the
# few files that join the board to the programs reach a little more, by name; the host layers
# and front ends also the generated header of the trap handler's layout.
#   cmake -DROOT=<source dir> -DSTAMP=<file to touch> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(below "")
foreach(layer IN LISTS ZELVOK_HOST_LAYERS)
  list(APPEND below ${layer})
  set(allowed_${layer} ${below})
endforeach()
foreach(front_end IN LISTS ZELVOK_FRONT_ENDS)
  set(allowed_${front_end} ${front_end} ${ZELVOK_HOST_LAYERS})
endforeach()
set(allowed_${ZELVOK_SIMULATION} ${ZELVOK_SIMULATION})

set(problems "")
foreach(layer IN LISTS ZELVOK_SOURCE_FOLDERS)
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    cmake_path(GET source STEM stem)
    set(allowed ${allowed_${layer}} ${ZELVOK_REACH_${layer}/${stem}})
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      if(header IN_LIST ZELVOK_HOST_GENERATED_HEADERS AND NOT layer STREQUAL ZELVOK_SIMULATION)
        continue()
      endif()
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
