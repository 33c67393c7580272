# Cross build for 64-bit Windows with Debian's mingw-w64, POSIX threads
# variant (std::thread and std::mutex need it). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRAMIL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRAMIL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRAMIL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRAMIL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRAMIL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program, the tests included, carries its C and C++ runtimes and
# winpthread inside, so it runs with Windows' own DLLs alone: bramil.exe is
# shipped without mingw-w64's DLLs, and the tests run under a Wine that has
# none. This is the one place that says so, for bramil.exe too.
# The linker writes no link time into the PE header (it reads 0), so that two
# builds of one commit give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")

find_program(BRAMIL_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${BRAMIL_WINE}")
