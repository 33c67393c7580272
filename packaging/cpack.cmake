# Read by CPack once per package: dates the package, hands the companion
# folder to its install component and declares what the companion needs.

# Every time a package records (its members', its files') is the one that
# SOURCE_DATE_EPOCH gives: the date of the commit built, or of the manifest's
# release when the sources are not a git checkout. The generators and the
# tools they run read it from the environment.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "${CPACK_BRAMIL_RELEASE_EPOCH}")
  if(CPACK_BRAMIL_GIT)
    # Sources unpacked somewhere inside another checkout are not its commit.
    execute_process(
      COMMAND "${CPACK_BRAMIL_GIT}" -C "${CPACK_BRAMIL_SOURCE_DIR}" rev-parse --show-prefix
      OUTPUT_VARIABLE below_top OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_failed ERROR_QUIET)
    if(NOT git_failed AND below_top STREQUAL "")
      execute_process(
        COMMAND "${CPACK_BRAMIL_GIT}" -C "${CPACK_BRAMIL_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE git_failed ERROR_QUIET)
    endif()
    if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
      set(epoch "${commit_time}")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# The companion install component (compagnon.cmake) lays out the folder
# CPack was given, which `-D CPACK_BRAMIL_COMPANION_DIR=...` may change or
# empty. (An empty value would unset the variable: it follows an "=".)
set(ENV{BRAMIL_CPACK_COMPANION_DIR} "=${CPACK_BRAMIL_COMPANION_DIR}")
if(NOT CPACK_BRAMIL_COMPANION_DIR)
  return()
endif()
set(companion "${CPACK_BRAMIL_COMPANION_DIR}")
if(NOT EXISTS "${companion}/app/server.py" OR IS_DIRECTORY "${companion}/app/server.py")
  message(FATAL_ERROR "the companion folder '${companion}' holds no app/server.py")
endif()

# python3 runs the companion; a package without one needs only what its
# launcher links, which the generators find themselves.
if(CPACK_GENERATOR STREQUAL "DEB")
  include("${CMAKE_CURRENT_LIST_DIR}/linux/dependances.cmake")
  bramil_companion_depends("${companion}" companion_depends)
  # The launcher's own libraries come from dpkg-shlibdeps, after these.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${companion_depends}")
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_RPM_PACKAGE_REQUIRES "python3")
endif()
