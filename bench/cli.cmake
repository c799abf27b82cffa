# The full-read benchmark of the command-line front end; included from bench/CMakeLists.txt.
# Run bench/read_bench.sh for the figures (it also measures zelvok-jtag-cli itself).
add_executable(zelvok-read-bench ${CMAKE_CURRENT_LIST_DIR}/read_bench.cpp)
target_link_libraries(zelvok-read-bench PRIVATE zelvok_cli)

# The 2 MB write benchmark; run bench/write_bench.sh for the figures.
add_executable(zelvok-write-bench ${CMAKE_CURRENT_LIST_DIR}/write_bench.cpp)
target_link_libraries(zelvok-write-bench PRIVATE zelvok_cli zelvok_simulated_pc)

# The checked link against --exact: port accesses of a 2 MB read and a proved 2 MB write, and
# 2 MB reads over a noisy cable.
add_executable(zelvok-link-bench ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp)
target_link_libraries(zelvok-link-bench PRIVATE zelvok_cli zelvok_simulated_pc)

# 1 MB reads over a noisy cable, thousands of seeds in worker processes: exact, failed with a
# reason, wrong with exit 0 (none allowed), extra reads per run.
add_executable(zelvok-noisy-read-bench ${CMAKE_CURRENT_LIST_DIR}/noisy_read_bench.cpp)
target_link_libraries(zelvok-noisy-read-bench PRIVATE zelvok_cli zelvok_simulated_pc)
# 2 MB writes over a noisy cable (TDO and TDI bit errors), in worker processes, and the cost of a
# clean proved write.
add_executable(zelvok-noisy-write-bench ${CMAKE_CURRENT_LIST_DIR}/noisy_write_bench.cpp)
target_link_libraries(zelvok-noisy-write-bench PRIVATE zelvok_cli zelvok_simulated_pc)
# The trap handler at work on the simulated board, at both chip timings: wall and board time,
# the CPU's instructions per second, the host's accesses.
add_executable(zelvok-handler-bench ${CMAKE_CURRENT_LIST_DIR}/handler_bench.cpp)
target_link_libraries(zelvok-handler-bench PRIVATE zelvok_cli zelvok_simulated_pc)
