# Run by CPack on the installer it made: writes the installer's winget
# manifest beside it, in <package directory>/winget (winget.py).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${CPACK_BRAMIL_PYTHON}" -B "${CPACK_BRAMIL_PACKAGING_DIR}/windows/winget.py"
            "${CPACK_BRAMIL_WINGET_FACTS}" "${package}" "${CPACK_PACKAGE_DIRECTORY}/winget"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
