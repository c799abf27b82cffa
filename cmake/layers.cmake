# The layers, written once: the build adds them in this order, the tests follow them, and
# cmake/check_layers.cmake checks every include against them.
#
# The host layers, bottom up: each may include its own headers and those of the layers before
# it, never one after it.
set(ZELVOK_HOST_LAYERS port files jtag link program board flash)
# The front ends, on top of every host layer, beside each other.
set(ZELVOK_FRONT_ENDS cli app)
# The simulated board: it models the target side and includes only its own headers, so that it
# shares no code with the host layers and can catch their faults.
set(ZELVOK_SIMULATION sim)

# The few files that put the simulated board behind the host's seams and hand it to the
# programs, by folder and file name: what each may include besides its own layer's reach.
set(ZELVOK_REACH_sim/sim_port_driver port)
set(ZELVOK_REACH_sim/simulated_pc port jtag)
set(ZELVOK_REACH_sim/board_ticks jtag)
set(ZELVOK_REACH_cli/sim_models sim)
set(ZELVOK_REACH_cli/sim_setup sim)
set(ZELVOK_REACH_cli/run_commands sim)
set(ZELVOK_REACH_app/jtag_up_sim sim)

# The header the build generates from the trap handler's source (trap/handler.s), by its
# include path: the host layers and the front ends may include it, the simulated board not.
set(ZELVOK_HOST_GENERATED_HEADERS trap/trap_layout.h)

# Every folder of source, in the order the build adds them.
set(ZELVOK_SOURCE_FOLDERS ${ZELVOK_HOST_LAYERS} ${ZELVOK_SIMULATION} ${ZELVOK_FRONT_ENDS})
