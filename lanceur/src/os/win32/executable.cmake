# Link settings of bramil.exe: a windowed program (no console) whose entry is
# wWinMain, carrying its C and C++ runtimes and winpthread inside so that it
# imports Windows' own DLLs alone.
target_link_options(bramil PRIVATE -mwindows -municode -static)
