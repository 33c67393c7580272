# bramil_wine_path(<variable> <path>)
# Sets <variable> to <path> as Windows programs under Wine see the build
# machine's files: on drive Z:, with backslashes.
function(bramil_wine_path variable path)
  string(REPLACE "/" "\\" path "${path}")
  set(${variable} "Z:${path}" PARENT_SCOPE)
endfunction()
