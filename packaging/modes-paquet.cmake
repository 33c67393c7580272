# Run by CPack on the packages it made, before it copies them out.
execute_process(
  COMMAND "${CPACK_BRAMIL_PYTHON}" -B "${CPACK_BRAMIL_PACKAGING_DIR}/modes.py" paquet
          ${CPACK_PACKAGE_FILES}
  COMMAND_ERROR_IS_FATAL ANY)
