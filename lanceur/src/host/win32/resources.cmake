# Resources compiled into bramil.exe.
