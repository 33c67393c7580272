// Start-up, called by the OS's entry point; never returns.
#pragma once

namespace bramil {

[[noreturn]] void demarrer();

}  // namespace bramil
