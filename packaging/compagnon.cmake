# The `companion` install component: lays the companion folder's app/ and,
# when there is one, python/ beside the launcher. Every channel installs
# through it: `cmake --install` (and so the recipes built on it), and CPack
# for the Debian package, the RPM and the Windows installer.
#
# Run at install time with BRAMIL_COMPANION_CONFIGURED (the folder the build
# was configured with) and BRAMIL_COMPANION_ROOT (the installation root under
# the prefix) set. CPack hands over the folder it was given, which may be
# another (`cpack -D CPACK_BRAMIL_COMPANION_DIR=...`), in the environment:
# packaging/cpack.cmake sets it, after an "=", before CPack installs.
#
# Byte-code caches stay out. A file is a program (0755) when it has an
# execute bit or starts with an interpreter line: a script that names its
# interpreter is one the system may run; every other file is 0644, whatever
# modes the companion folder had.

if(DEFINED ENV{BRAMIL_CPACK_COMPANION_DIR})
  string(SUBSTRING "$ENV{BRAMIL_CPACK_COMPANION_DIR}" 1 -1 companion)
else()
  set(companion "${BRAMIL_COMPANION_CONFIGURED}")
endif()
if(companion STREQUAL "")
  return()
endif()
if(NOT EXISTS "${companion}/app/server.py" OR IS_DIRECTORY "${companion}/app/server.py")
  message(FATAL_ERROR "the companion folder '${companion}' holds no app/server.py")
endif()

set(destination "${CMAKE_INSTALL_PREFIX}/${BRAMIL_COMPANION_ROOT}")
set(program_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${program_mode})

foreach(part IN ITEMS app python)
  if(NOT IS_DIRECTORY "${companion}/${part}")
    continue()
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${companion}"
       "${companion}/${part}/*")
  list(SORT files)
  foreach(file IN LISTS files)
    if(file MATCHES "(^|/)__pycache__/" OR file MATCHES "\\.pyc$")
      continue()
    endif()
    set(source "${companion}/${file}")
    set(mode ${file_mode})
    file(READ "${source}" start LIMIT 2)
    if(start MATCHES "^#!")
      set(mode ${program_mode})
    else()
      execute_process(COMMAND test -x "${source}" RESULT_VARIABLE not_program)
      if(NOT not_program)
        set(mode ${program_mode})
      endif()
    endif()
    cmake_path(GET file PARENT_PATH folder)
    file(INSTALL DESTINATION "${destination}/${folder}" TYPE FILE PERMISSIONS ${mode}
         FILES "${source}")
  endforeach()
endforeach()
