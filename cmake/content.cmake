# Compresses the loading page's files with Brotli at build time and compiles
# them into a read-only table.

find_program(BRAMIL_BROTLI brotli REQUIRED)
include("${CMAKE_CURRENT_LIST_DIR}/page_background.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/page_failure_text.cmake")

# bramil_embedded_content(<target> DIRECTORY <dir> FILES <name>...)
# Makes a static library <target> that defines bramil::contenu_embarque::table().
function(bramil_embedded_content target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DIRECTORY" "FILES")
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(compressed "")
  set(rows "")
  foreach(name IN LISTS ARG_FILES)
    set(source "${ARG_DIRECTORY}/${name}")
    set(output "${work}/${name}.br")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${work}"
      COMMAND "${BRAMIL_BROTLI}" --force --quality=11 --output=${output} ${source}
      DEPENDS "${source}"
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND compressed "${output}")
    list(APPEND rows "${name}")
  endforeach()
  set(table "${work}/content_table.cpp")
  add_custom_command(
    OUTPUT "${table}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${table}" "-DWORK=${work}" "-DNAMES=${rows}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_content_table.cmake"
    DEPENDS ${compressed} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_content_table.cmake"
    COMMENT "Writing the embedded content table"
    VERBATIM)
  add_library(${target} STATIC "${table}")
  target_link_libraries(${target} PUBLIC bramil_host_api)
endfunction()
