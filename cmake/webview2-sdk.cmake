# Microsoft's WebView2 SDK for the Windows build: its header and its loader
# DLL, from the NuGet package Microsoft.Web.WebView2 at one pinned version.
# The package is restored through the machine's configured NuGet source by a
# restore-only project, checked against its pinned SHA-512, and the few files
# the build uses are taken from that checked archive. Nothing of it is kept
# in the repository.
#
# BRAMIL_WEBVIEW2_PACKAGE_DIR names a folder that already holds the package
# as NuGet lays it out (the .nupkg among its files); the restore is then
# skipped, the check is not.

set(BRAMIL_WEBVIEW2_VERSION 1.0.4314.35)
set(BRAMIL_WEBVIEW2_SHA512
    70e6a256a3f7066407327c46a59cc034cdb6b545e0c9cae2b322478c818dcc868cb26f225e3ecac7e71e620f916d8c09b734f4d3da9f7054e872f54b63e7a433)

set(_webview2_package "microsoft.web.webview2.${BRAMIL_WEBVIEW2_VERSION}.nupkg")
set(_webview2_restored "${PROJECT_SOURCE_DIR}/build/nuget/packages")
if(DEFINED ENV{BRAMIL_WEBVIEW2_PACKAGE_DIR})
  set(_webview2_default "$ENV{BRAMIL_WEBVIEW2_PACKAGE_DIR}")
else()
  set(_webview2_default "${_webview2_restored}/microsoft.web.webview2/${BRAMIL_WEBVIEW2_VERSION}")
endif()
set(BRAMIL_WEBVIEW2_PACKAGE_DIR "${_webview2_default}"
    CACHE PATH "Folder holding the Microsoft.Web.WebView2 NuGet package (.nupkg)")

set(_webview2_nupkg "${BRAMIL_WEBVIEW2_PACKAGE_DIR}/${_webview2_package}")
if(NOT EXISTS "${_webview2_nupkg}")
  find_program(BRAMIL_DOTNET dotnet)
  if(NOT BRAMIL_DOTNET)
    message(FATAL_ERROR
      "The Windows build needs the NuGet package Microsoft.Web.WebView2 "
      "${BRAMIL_WEBVIEW2_VERSION}: ${_webview2_nupkg} is missing and there is no "
      "'dotnet' to restore it. Install the .NET SDK, or set BRAMIL_WEBVIEW2_PACKAGE_DIR.")
  endif()
  # The project is restored from a copy in the build tree, so that NuGet's
  # own working files stay out of the sources.
  set(_webview2_project_dir "${PROJECT_SOURCE_DIR}/build/nuget/restore")
  file(COPY "${CMAKE_CURRENT_LIST_DIR}/webview2-sdk/restore.csproj" DESTINATION "${_webview2_project_dir}")
  message(STATUS "Restoring Microsoft.Web.WebView2 ${BRAMIL_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            "${BRAMIL_DOTNET}" restore "${_webview2_project_dir}/restore.csproj"
            --packages "${_webview2_restored}" -p:BramilWebView2Version=${BRAMIL_WEBVIEW2_VERSION}
    RESULT_VARIABLE _webview2_restore_result
    OUTPUT_VARIABLE _webview2_restore_output
    ERROR_VARIABLE _webview2_restore_output)
  if(NOT _webview2_restore_result EQUAL 0 OR NOT EXISTS "${_webview2_nupkg}")
    message(FATAL_ERROR
      "Restoring Microsoft.Web.WebView2 ${BRAMIL_WEBVIEW2_VERSION} failed:\n${_webview2_restore_output}")
  endif()
endif()

file(SHA512 "${_webview2_nupkg}" _webview2_actual)
if(NOT _webview2_actual STREQUAL BRAMIL_WEBVIEW2_SHA512)
  message(FATAL_ERROR
    "${_webview2_nupkg} has SHA-512 ${_webview2_actual}, not the pinned ${BRAMIL_WEBVIEW2_SHA512}")
endif()

set(_webview2_root "${CMAKE_BINARY_DIR}/webview2-sdk-${BRAMIL_WEBVIEW2_VERSION}")
set(_webview2_stamp "${_webview2_root}/extracted-${BRAMIL_WEBVIEW2_SHA512}")
if(NOT EXISTS "${_webview2_stamp}")
  file(REMOVE_RECURSE "${_webview2_root}")
  file(ARCHIVE_EXTRACT INPUT "${_webview2_nupkg}" DESTINATION "${_webview2_root}"
       PATTERNS "build/native/include/WebView2.h" "build/native/x64/WebView2Loader.dll" "LICENSE.txt")
  file(TOUCH "${_webview2_stamp}")
endif()

set(BRAMIL_WEBVIEW2_LOADER "${_webview2_root}/build/native/x64/WebView2Loader.dll")
set(BRAMIL_WEBVIEW2_LICENSE "${_webview2_root}/LICENSE.txt")
# The name the SDK's licence is installed under, beside the launcher's own.
set(BRAMIL_WEBVIEW2_NOTICE_NAME "LICENCE-WebView2.txt")

# The header alone, with the few declarations mingw-w64 spells differently
# (see sdk/). Its own pragmas and idioms are the SDK's: it is a system header.
add_library(bramil_webview2_sdk INTERFACE)
target_include_directories(bramil_webview2_sdk SYSTEM INTERFACE
  "${_webview2_root}/build/native/include"
  "${PROJECT_SOURCE_DIR}/lanceur/src/host/win32/sdk")
