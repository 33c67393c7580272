# bramil.exe without its debug information: the build keeps it beside the
# program in bramil.exe.debug, which a debug link in the program names, and
# the installer ships the stripped program alone. (The Linux launcher is
# built without debug information and stripped as it is packaged.)
# Included where the launcher's target is made, whose build it follows.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "the tool chain has no objcopy to strip bramil.exe with")
endif()
# objcopy would stamp the time into the program's header; the linker left
# no time there (--no-insert-timestamp), and so does objcopy with epoch 0.
set(_bramil_objcopy "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=0 "${CMAKE_OBJCOPY}")
add_custom_command(TARGET bramil POST_BUILD
  COMMAND ${_bramil_objcopy} --only-keep-debug "$<TARGET_FILE_NAME:bramil>"
          "$<TARGET_FILE_NAME:bramil>.debug"
  COMMAND ${_bramil_objcopy} --strip-all "--add-gnu-debuglink=$<TARGET_FILE_NAME:bramil>.debug"
          "$<TARGET_FILE_NAME:bramil>"
  WORKING_DIRECTORY "$<TARGET_FILE_DIR:bramil>"
  COMMENT "Keeping bramil.exe's debug information apart in bramil.exe.debug"
  VERBATIM)
