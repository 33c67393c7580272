# Reads the headers of a built Windows program and fails unless it is a
# 64-bit windowed program that imports only Windows' own DLLs: none of the
# compiler's runtimes, and none that ships beside it (such as WebView2's
# loader, which it loads itself, by full path, when it is there).
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<program.exe> [-DSYSTEM_DIR=<system32>] -P check_executable.cmake
# SYSTEM_DIR is a Windows system folder; by default the one of the Wine
# prefix the tests run with.
if(NOT DEFINED SYSTEM_DIR)
  if(DEFINED ENV{WINEPREFIX})
    set(SYSTEM_DIR "$ENV{WINEPREFIX}/drive_c/windows/system32")
  else()
    set(SYSTEM_DIR "$ENV{HOME}/.wine/drive_c/windows/system32")
  endif()
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${PROGRAM}")
endif()

if(NOT headers MATCHES "Magic[ \t]+020b")
  message(FATAL_ERROR "${PROGRAM} is not a 64-bit (PE32+) program")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+00000002")
  message(FATAL_ERROR "${PROGRAM} is not a windowed (GUI subsystem) program")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM} imports no DLL at all; the headers were not understood")
endif()
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  # The runtimes of mingw-w64 are all named lib*.dll (libstdc++-6,
  # libgcc_s_seh-1, libwinpthread-1); Windows' own DLLs never are.
  if(dll MATCHES "^lib")
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which Windows does not ship")
  endif()
  if(NOT EXISTS "${SYSTEM_DIR}/${dll}")
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which is not in ${SYSTEM_DIR}")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
