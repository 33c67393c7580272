/*
 * Lists the interpreters to try on Windows and on Linux, each list a constant object built on the
 * first call and returned by reference, so later calls share it.
 */
#include "backend/interpreters.hpp"

namespace bramil::backend {

const InterpreterScheme& windows_interpreters() {
  static const InterpreterScheme scheme{
      .before_shipped = {{"py", {}}, {"py", {"-3"}}},
      .shipped_relative_path = {"python", "python.exe"},
      .after_shipped = {{"python", {}}},
  };
  return scheme;
}

const InterpreterScheme& linux_interpreters() {
  static const InterpreterScheme scheme{
      .before_shipped = {{"python3", {}}},
      .shipped_relative_path = {"python", "bin", "python3"},
      .after_shipped = {{"python", {}}},
  };
  return scheme;
}

}  // namespace bramil::backend
