# The full-read benchmark of the command-line front end; included from bench/CMakeLists.txt.
# Run bench/read_bench.sh for the figures (it also measures zelvok-jtag-cli itself).
add_executable(zelvok-read-bench ${CMAKE_CURRENT_LIST_DIR}/read_bench.cpp)
target_link_libraries(zelvok-read-bench PRIVATE zelvok_cli)

# The 2 MB write benchmark; run bench/write_bench.sh for the figures.
add_executable(zelvok-write-bench ${CMAKE_CURRENT_LIST_DIR}/write_bench.cpp)
target_link_libraries(zelvok-write-bench PRIVATE zelvok_cli zelvok_simulated_pc)
