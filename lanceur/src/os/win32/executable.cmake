# Link settings of bramil.exe: a windowed program (no console) whose entry is
# wWinMain. Its runtimes are linked in statically by the tool chain file
# (cmake/toolchain-mingw64.cmake), as for every program of the build.
target_link_options(bramil PRIVATE -mwindows -municode)
