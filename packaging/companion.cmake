# Read by CPack once per package: lays the companion folder, when one is
# given, beside the launcher.

if(NOT CPACK_BRAMIL_COMPANION_DIR)
  return()
endif()
set(companion "${CPACK_BRAMIL_COMPANION_DIR}")
if(NOT EXISTS "${companion}/app/server.py" OR IS_DIRECTORY "${companion}/app/server.py")
  message(FATAL_ERROR "the companion folder '${companion}' holds no app/server.py")
endif()

set(root "${CPACK_BRAMIL_INSTALL_ROOT}")
if(CPACK_PACKAGING_INSTALL_PREFIX AND NOT CPACK_GENERATOR STREQUAL "NSIS")
  string(REGEX REPLACE "^/" "" prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(root "${prefix}/${root}")
endif()
set(CPACK_INSTALLED_DIRECTORIES "${companion}/app;${root}/app")
if(IS_DIRECTORY "${companion}/python")
  list(APPEND CPACK_INSTALLED_DIRECTORIES "${companion}/python;${root}/python")
endif()
