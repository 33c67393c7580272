# Run by CPack once the files are staged, before it makes the package.
execute_process(
  COMMAND "${CPACK_BRAMIL_PYTHON}" -B "${CPACK_BRAMIL_PACKAGING_DIR}/modes.py" arbre
          "${CPACK_TEMPORARY_DIRECTORY}"
  COMMAND_ERROR_IS_FATAL ANY)
