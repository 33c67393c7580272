# Prints the Depends relations of the companion folder COMPANION, as the
# Debian package of it gets them:
#   cmake -DCOMPANION=<folder> -P debian_depends.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../packaging/linux/dependances.cmake")
bramil_companion_depends("${COMPANION}" depends)
message(NOTICE "${depends}")
