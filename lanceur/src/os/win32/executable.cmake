# Link settings of bramil.exe.
