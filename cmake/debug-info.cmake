# The launcher's debug information, kept apart from the program shipped, for
# reading a user's crash report. Included where the launcher's target is
# made, whose build it follows.
#
# Windows: bramil.exe is stripped after its link; the build keeps its debug
# information beside it in bramil.exe.debug, which a debug link in the
# program names, and the installer ships the stripped program alone.
#
# Linux: optimised builds compile with debug information too; after the
# link it moves to bramil.debug beside the program, which names it by a
# debug link, and to debug/.build-id/<xx>/<rest>.debug, named by the build
# id the program keeps in its packages: what debuggers and crash tools look
# up under /usr/lib/debug. `cmake --install <build> --component debug`
# installs it there. Debug builds keep theirs in the program, for the
# sanitizers' reports.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "the tool chain has no objcopy to strip the launcher with")
endif()
# bramil_keep_debug_apart(<target>): a Windows program stripped after its
# link, its debug information kept beside it in <program>.exe.debug. objcopy
# would stamp the time into the program's header; the linker left no time
# there (--no-insert-timestamp), and so does objcopy with epoch 0.
function(bramil_keep_debug_apart target)
  set(objcopy "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=0 "${CMAKE_OBJCOPY}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug "$<TARGET_FILE_NAME:${target}>"
            "$<TARGET_FILE_NAME:${target}>.debug"
    COMMAND ${objcopy} --strip-all "--add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug"
            "$<TARGET_FILE_NAME:${target}>"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
    COMMENT "Keeping the debug information of ${target} apart"
    VERBATIM)
endfunction()
if(WIN32)
  bramil_keep_debug_apart(bramil)
elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  if(NOT CMAKE_READELF)
    message(FATAL_ERROR "the tool chain has no readelf to read the launcher's build id with")
  endif()
  target_compile_options(bramil PRIVATE -g)
  foreach(library IN ITEMS bramil_supervision bramil_os bramil_host bramil_content)
    target_compile_options(${library} PRIVATE -g)
  endforeach()
  add_custom_command(TARGET bramil POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE_NAME:bramil>"
            "$<TARGET_FILE_NAME:bramil>.debug"
    COMMAND "${CMAKE_OBJCOPY}" --strip-debug "--add-gnu-debuglink=$<TARGET_FILE_NAME:bramil>.debug"
            "$<TARGET_FILE_NAME:bramil>"
    COMMAND "${CMAKE_COMMAND}" -DREADELF=${CMAKE_READELF} "-DPROGRAM=$<TARGET_FILE_NAME:bramil>"
            "-DINTO=${CMAKE_BINARY_DIR}/debug"
            -P "${CMAKE_CURRENT_LIST_DIR}/debug-by-build-id.cmake"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:bramil>"
    COMMENT "Keeping bramil's debug information apart, named by its build id"
    VERBATIM)
  install(DIRECTORY "${CMAKE_BINARY_DIR}/debug/" DESTINATION lib/debug COMPONENT debug
          EXCLUDE_FROM_ALL)
endif()
