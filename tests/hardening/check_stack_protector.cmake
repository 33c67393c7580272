# Fails unless a Windows program carries the stack protector: its code
# reads the guard (through the reference the compiler emits for it) and the
# check that ends the process on a smashed stack is linked in, from the
# static libssp rather than a DLL beside the program.
#   cmake -DNM=<nm> -DPROGRAM=<program.exe> -P check_stack_protector.cmake
execute_process(COMMAND "${NM}" "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read the symbols of ${PROGRAM}")
endif()
if(NOT symbols MATCHES "refptr\\.__stack_chk_guard")
  message(FATAL_ERROR "no code of ${PROGRAM} reads the stack guard: built without -fstack-protector")
endif()
if(NOT symbols MATCHES " T __stack_chk_fail\n")
  message(FATAL_ERROR "${PROGRAM} does not hold __stack_chk_fail itself")
endif()
message(STATUS "${PROGRAM} reads the stack guard and holds __stack_chk_fail")
