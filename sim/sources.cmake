# The simulator's source files, named once for sim/CMakeLists.txt and for the
# Windows tests, which build the GPIB stand-in on their own.
set(RK7153_SIM_MODEL_FILES
  instrument.cpp state.cpp scpi.cpp units.cpp thermocouples.cpp
  commands_status.cpp commands_source.cpp commands_thermo.cpp commands_settings.cpp
  trace.cpp whole_number.cpp)
# The serial framing protocol without I/O, under each front end of rk7153-sim,
# and the serve loop the front ends share.
set(RK7153_SIM_SERIAL_FILES serial_engine.cpp front_end.cpp prologix.cpp)
set(RK7153_GPIBSIM_FILES gpibsim.cpp gpibsim_state.cpp gpibsim_controls.cpp gpibsim_config.cpp)
