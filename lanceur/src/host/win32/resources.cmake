# Resources compiled into bramil.exe, generated from the manifest: the main
# icon (group 32512), the version information and the application manifest.

# The manifest's one .ico package icon is the executable's main icon.
set(_bramil_icons ${BRAMIL_PACKAGE_ICONS})
list(FILTER _bramil_icons INCLUDE REGEX "\\.ico$")
list(LENGTH _bramil_icons _bramil_icon_count)
if(NOT _bramil_icon_count EQUAL 1)
  message(FATAL_ERROR "the manifest must list exactly one .ico package icon")
endif()
set(BRAMIL_MAIN_ICON "${BRAMIL_MANIFEST_DIR}/${_bramil_icons}")

# Text for a resource script string: a double quote is written twice.
function(_bramil_rc_text variable value)
  string(REPLACE "\"" "\"\"" value "${value}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()
_bramil_rc_text(BRAMIL_RC_MAIN_ICON "${BRAMIL_MAIN_ICON}")
_bramil_rc_text(BRAMIL_RC_APPLICATION_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/bramil.manifest")
_bramil_rc_text(BRAMIL_RC_COMPANY_NAME "${BRAMIL_COMPANY_NAME}")
_bramil_rc_text(BRAMIL_RC_PRODUCT_NAME "${BRAMIL_PRODUCT_NAME}")
_bramil_rc_text(BRAMIL_RC_VERSION "${BRAMIL_VERSION}")
_bramil_rc_text(BRAMIL_RC_COPYRIGHT "${BRAMIL_COPYRIGHT}")

set(_bramil_rc "${BRAMIL_GENERATED_DIR}/bramil.rc")
configure_file("${CMAKE_CURRENT_LIST_DIR}/bramil.rc.in" "${_bramil_rc}" @ONLY)
target_sources(bramil PRIVATE "${_bramil_rc}")
# windres reads the icon and the manifest itself; rebuild when they change.
set_source_files_properties("${_bramil_rc}" PROPERTIES OBJECT_DEPENDS
  "${BRAMIL_MAIN_ICON};${CMAKE_CURRENT_LIST_DIR}/bramil.manifest")
