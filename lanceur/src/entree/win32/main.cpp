#include <windows.h>

#include "demarrage.hpp"

// The launcher takes no command line; the GUI subsystem gives it no console.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { bramil::demarrer(); }
