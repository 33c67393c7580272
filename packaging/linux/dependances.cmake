# What the Debian package of a companion depends on: python3, which runs it,
# then the relations the companion folder lists in its `debian-depends`, a
# text file beside app/ (it is not installed):
#
#   # comments and blank lines are ignored
#   python3-numpy (>= 1:1.24)
#   fonts-noto-color-emoji | fonts-symbola
#
# One relation per line, written as in a Depends field: a package name,
# optionally with an architecture qualifier (`:any`) and a version in
# parentheses, or alternatives of these separated by `|`. Anything else stops
# the packaging, as it would otherwise reach the package's control file.

set(_bramil_package_name "[a-z0-9][a-z0-9+.-]+(:[a-z0-9-]+)?")
set(_bramil_version_clause "[ ]*\\([ ]*(<<|<=|=|>=|>>)[ ]*[0-9][0-9A-Za-z.+~:-]*[ ]*\\)")
set(_bramil_alternative "${_bramil_package_name}(${_bramil_version_clause})?")
set(_bramil_relation "^${_bramil_alternative}([ ]*\\|[ ]*${_bramil_alternative})*$")

# bramil_companion_depends(<companion folder> <variable>)
# Sets <variable> to the companion's relations, joined as a Depends field.
function(bramil_companion_depends companion variable)
  set(relations python3)
  set(list_file "${companion}/debian-depends")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" text)
    # A semicolon would split a CMake list; no relation holds one.
    if(text MATCHES ";")
      message(FATAL_ERROR "${list_file}: a relation holds no ';'")
    endif()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      if(NOT line MATCHES "${_bramil_relation}")
        message(FATAL_ERROR
          "${list_file}:${number}: '${line}' is not one Debian relation "
          "(name, optional :arch and (op version), alternatives joined by '|')")
      endif()
      string(REGEX REPLACE "[ ]*\\|[ ]*" " | " line "${line}")
      list(APPEND relations "${line}")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES relations)
  list(JOIN relations ", " depends)
  set(${variable} "${depends}" PARENT_SCOPE)
endfunction()
