# Copies PROGRAM.debug to INTO/.build-id/<xx>/<rest>.debug, named by the
# build id PROGRAM carries, and leaves no other program's there:
#   cmake -DREADELF=<readelf> -DPROGRAM=<program> -DINTO=<folder> -P debug-by-build-id.cmake
execute_process(COMMAND "${READELF}" --notes "${PROGRAM}" OUTPUT_VARIABLE notes
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} carries no build id")
endif()
file(REMOVE_RECURSE "${INTO}/.build-id")
file(MAKE_DIRECTORY "${INTO}/.build-id/${CMAKE_MATCH_1}")
file(COPY_FILE "${PROGRAM}.debug" "${INTO}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
