/*
 * Holds each OS's interpreter scheme as a constant built on first use and then shared by
 * reference; the shipped interpreter's path is kept as components, to be joined by the caller.
 */
#include "supervision/interpretes.hpp"

namespace bramil::supervision {

const SchemaInterpretes& interpretes_windows() {
  static const SchemaInterpretes schema{
      .avant_fourni = {{"py", {}}, {"py", {"-3"}}},
      .chemin_fourni = {"python", "python.exe"},
      .apres_fourni = {{"python", {}}},
  };
  return schema;
}

const SchemaInterpretes& interpretes_linux() {
  static const SchemaInterpretes schema{
      .avant_fourni = {{"python3", {}}},
      .chemin_fourni = {"python", "bin", "python3"},
      .apres_fourni = {{"python", {}}},
  };
  return schema;
}

// Every family other than Windows gets the Linux scheme.
const SchemaInterpretes& interpretes_de(os::Family famille) {
  return famille == os::Family::windows ? interpretes_windows() : interpretes_linux();
}

}  // namespace bramil::supervision
