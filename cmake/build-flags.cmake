# Flags for every program of the build, third-party code built here included.
#
# Reproducible: two builds of one commit give the same bytes wherever their
# source and build trees lie, so neither folder's name may reach a binary
# (the texts of __FILE__, debug information). The tool chain file keeps the
# link time out of Windows programs' headers.
#
# Hardened as Debian builds its own packages, on both tool chains: a stack
# protector in every function with an array or an address taken, format
# strings a caller could supply refused at compile time, and an optimised
# build checking the sizes of the buffers the C library fills (the checks
# need the optimiser's knowledge of sizes, so Debug and the sanitizer
# presets, which check buffers their own way, go without). On Linux the
# dynamic linker resolves every symbol at start and then makes the
# relocations read-only, and x86-64 code carries the control-flow marks and
# probes each page of a large stack frame. mingw-w64 takes the stack
# protector's guard from its libssp, linked statically like every runtime,
# so bramil.exe still needs Windows' own DLLs alone.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-Wformat>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-Werror=format-security>")
add_compile_definitions(
  "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:_FORTIFY_SOURCE=2>")
add_link_options(-fstack-protector-strong)
if(NOT WIN32)
  # A program's copies of inline functions stay its own: the libraries it
  # loads keep calling theirs. WebKit's script engine releases its objects
  # through the standard library's inline functions, and a program's copy,
  # instrumented under UndefinedBehaviorSanitizer, would check the engine's
  # objects against types it cannot see, and fail.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fcf-protection>"
                        "$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-clash-protection>")
  endif()
endif()
