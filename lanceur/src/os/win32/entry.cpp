#include <windows.h>

#include "start.hpp"

// The launcher takes no command line; the GUI subsystem gives it no console.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { bramil::start(); }
