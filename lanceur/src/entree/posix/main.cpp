/*
 * Enters the start-up, which never returns, so no status follows.
 */
#include "demarrage.hpp"

int main() { bramil::demarrer(); }
