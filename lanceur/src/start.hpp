// Start-up, called by the OS's entry point; never returns.
#pragma once

namespace bramil {

[[noreturn]] void start();

}  // namespace bramil
