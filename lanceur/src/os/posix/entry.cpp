/*
 * Hands control straight to bramil::start, passing on no command-line arguments.
 */
#include "start.hpp"

int main() { bramil::start(); }
