# Flags for every program of the build, third-party code built here included.
#
# Reproducible: two builds of one commit give the same bytes wherever their
# source and build trees lie, so neither folder's name may reach a binary
# (the texts of __FILE__, debug information). The tool chain file keeps the
# link time out of Windows programs' headers.
#
# Hardened on Linux as Debian builds its own packages: the dynamic linker
# resolves every symbol at start and then makes the relocations read-only,
# and an optimised build checks the sizes of the buffers the C library fills.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
if(NOT WIN32)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  add_compile_definitions("$<$<CONFIG:Release>:_FORTIFY_SOURCE=2>")
endif()
