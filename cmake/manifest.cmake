# Reads lanceur/manifeste.json, the one source of the application's identity,
# into BRAMIL_* variables. Included before project() so that the project
# version comes from the manifest too.

set(BRAMIL_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/../lanceur/manifeste.json")
cmake_path(ABSOLUTE_PATH BRAMIL_MANIFEST NORMALIZE)
cmake_path(GET BRAMIL_MANIFEST PARENT_PATH BRAMIL_MANIFEST_DIR)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${BRAMIL_MANIFEST}")
file(READ "${BRAMIL_MANIFEST}" _manifest)

macro(_bramil_manifest_string variable key)
  string(JSON ${variable} GET "${_manifest}" ${key})
endmacro()

_bramil_manifest_string(BRAMIL_PRODUCT_NAME productName)
_bramil_manifest_string(BRAMIL_VERSION version)
_bramil_manifest_string(BRAMIL_RELEASE_DATE releaseDate)
_bramil_manifest_string(BRAMIL_IDENTIFIER identifier)
_bramil_manifest_string(BRAMIL_DESCRIPTION description)
_bramil_manifest_string(BRAMIL_SUMMARY summary)
_bramil_manifest_string(BRAMIL_PACKAGE_NAME packageName)
_bramil_manifest_string(BRAMIL_COMPANY_NAME companyName)
_bramil_manifest_string(BRAMIL_MAINTAINER maintainer)
_bramil_manifest_string(BRAMIL_COPYRIGHT copyright)
_bramil_manifest_string(BRAMIL_CONTENT_SECURITY_POLICY contentSecurityPolicy)
_bramil_manifest_string(BRAMIL_CONTENT_DIRECTORY contentDirectory)
_bramil_manifest_string(BRAMIL_LICENCE licence)
_bramil_manifest_string(BRAMIL_MANIFEST_HOMEPAGE homepage)

string(JSON _window_count LENGTH "${_manifest}" windows)
if(NOT _window_count EQUAL 0)
  message(FATAL_ERROR "the launcher creates its window in code; the manifest declares none")
endif()

# The host offers pages no channel to it at all: a manifest that asks for
# one would be promised something the program does not do.
_bramil_manifest_string(_page_access pageAccessToHost)
string(JSON _global_interface GET "${_manifest}" globalPageInterface)
if(NOT _page_access STREQUAL "none" OR _global_interface)
  message(FATAL_ERROR
    "the manifest asks for page access to the host (pageAccessToHost '${_page_access}', "
    "globalPageInterface '${_global_interface}'); the host offers pages none")
endif()

set(BRAMIL_PACKAGE_ICONS "")
string(JSON _icon_count LENGTH "${_manifest}" packageIcons)
math(EXPR _icon_last "${_icon_count} - 1")
foreach(_index RANGE ${_icon_last})
  string(JSON _icon GET "${_manifest}" packageIcons ${_index})
  list(APPEND BRAMIL_PACKAGE_ICONS "${_icon}")
endforeach()

if(NOT BRAMIL_VERSION MATCHES
   "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-([0-9A-Za-z.-]+))?(\\+([0-9A-Za-z.-]+))?$")
  message(FATAL_ERROR "manifest version '${BRAMIL_VERSION}' is not major.minor.patch[-pre][+build]")
endif()
set(BRAMIL_VERSION_MAJOR "${CMAKE_MATCH_1}")
set(BRAMIL_VERSION_MINOR "${CMAKE_MATCH_2}")
set(BRAMIL_VERSION_PATCH "${CMAKE_MATCH_3}")
set(BRAMIL_VERSION_PRE_RELEASE "${CMAKE_MATCH_5}")
set(BRAMIL_VERSION_BUILD "${CMAKE_MATCH_7}")
set(BRAMIL_PROJECT_VERSION "${BRAMIL_VERSION_MAJOR}.${BRAMIL_VERSION_MINOR}.${BRAMIL_VERSION_PATCH}")

if(NOT BRAMIL_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "manifest maintainer '${BRAMIL_MAINTAINER}' is not 'Name <address>'")
endif()

# The release date in the forms the packages write it: the day as Unix time
# (midnight UTC) and as RFC 2822 text, which Debian's changelog wants.
if(NOT BRAMIL_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "manifest release date '${BRAMIL_RELEASE_DATE}' is not YYYY-MM-DD")
endif()
set(_release_year "${CMAKE_MATCH_1}")
set(_release_month "${CMAKE_MATCH_2}")
set(_release_day "${CMAKE_MATCH_3}")
string(REGEX REPLACE "^0+([0-9])" "\\1" _year "${_release_year}")
string(REGEX REPLACE "^0+([0-9])" "\\1" _month "${_release_month}")
string(REGEX REPLACE "^0+([0-9])" "\\1" _day "${_release_day}")
set(_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR _month_index "${_month} - 1")
list(GET _month_names ${_month_index} _month_name)
# Days from 1970-01-01 in the proleptic Gregorian calendar, with years
# counted from March so that the leap day ends one.
if(_month LESS_EQUAL 2)
  math(EXPR _year "${_year} - 1")
  math(EXPR _shifted_month "${_month} + 9")
else()
  math(EXPR _shifted_month "${_month} - 3")
endif()
math(EXPR _era "${_year} / 400")
math(EXPR _year_of_era "${_year} - ${_era} * 400")
math(EXPR _day_of_year "(153 * ${_shifted_month} + 2) / 5 + ${_day} - 1")
math(EXPR _days "${_era} * 146097 + ${_year_of_era} * 365 + ${_year_of_era} / 4 \
                 - ${_year_of_era} / 100 + ${_day_of_year} - 719468")
math(EXPR BRAMIL_RELEASE_EPOCH "${_days} * 86400")
set(_weekday_names Thu Fri Sat Sun Mon Tue Wed)
math(EXPR _weekday "${_days} % 7")
list(GET _weekday_names ${_weekday} _weekday_name)
set(BRAMIL_RELEASE_DATE_RFC2822
    "${_weekday_name}, ${_release_day} ${_month_name} ${_release_year} 00:00:00 +0000")

set(BRAMIL_CONTENT_DIR "${BRAMIL_MANIFEST_DIR}/${BRAMIL_CONTENT_DIRECTORY}")
set(BRAMIL_LICENCE_FILE "${BRAMIL_MANIFEST_DIR}/${BRAMIL_LICENCE}")
cmake_path(NORMAL_PATH BRAMIL_LICENCE_FILE)

# Writes the manifest's values as C++ constants into `output`.
function(bramil_write_manifest_constants output)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/manifest_constants.hpp.in" "${output}" @ONLY)
endfunction()
