# Installation packages, their identity taken from the manifest: a Debian
# package (or an RPM, `cpack -G RPM`) on Linux, a per-user NSIS installer on
# Windows, all made by CPack (`cmake --build <build dir> --target package`,
# output in <build dir>/paquets) from the same install rules as
# `cmake --install`.
#
# BRAMIL_COMPANION_DIR names a folder holding the companion's `app/` and,
# optionally, an interpreter in `python/`; the `companion` install component
# lays both out beside the launcher, which looks for app/server.py in its own
# directory first. CPack reads it when it runs, so `cpack -D
# CPACK_BRAMIL_COMPANION_DIR=<folder>` packages another companion without
# reconfiguring.

set(BRAMIL_COMPANION_DIR "" CACHE PATH
    "Folder with the companion's app/ (and optionally python/) to ship beside the launcher")
# The project's address: the manifest's unless the build names another. The
# manifest's is a placeholder until the project has a site of its own, and
# says so: the .invalid domain is reserved never to resolve.
set(BRAMIL_HOMEPAGE "" CACHE STRING
    "The project's address for every package and the uninstall entry (empty: the manifest's)")
set(BRAMIL_PROJECT_URL "${BRAMIL_MANIFEST_HOMEPAGE}")
if(BRAMIL_HOMEPAGE)
  set(BRAMIL_PROJECT_URL "${BRAMIL_HOMEPAGE}")
endif()
if(NOT BRAMIL_PROJECT_URL MATCHES "^https://[^ /]+/[^ ]*$")
  message(FATAL_ERROR "the project's address '${BRAMIL_PROJECT_URL}' is not an https:// address")
endif()

set(BRAMIL_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}/../packaging")
cmake_path(ABSOLUTE_PATH BRAMIL_PACKAGING_DIR NORMALIZE)
set(BRAMIL_PACKAGING_WORK "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${BRAMIL_PACKAGING_WORK}")

set(CPACK_PACKAGE_NAME "${BRAMIL_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${BRAMIL_VERSION}")
set(CPACK_PACKAGE_VENDOR "${BRAMIL_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${BRAMIL_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${BRAMIL_PRODUCT_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE "${BRAMIL_LICENCE_FILE}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/paquets")
set(CPACK_PROJECT_CONFIG_FILE "${BRAMIL_PACKAGING_DIR}/cpack.cmake")
# One package of every component: the installers offer no choice of parts.
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_IGNORE_FILES "/__pycache__/" "\\\\.pyc$")
set(CPACK_BRAMIL_COMPANION_DIR "${BRAMIL_COMPANION_DIR}")
set(CPACK_BRAMIL_IDENTIFIER "${BRAMIL_IDENTIFIER}")
set(CPACK_BRAMIL_PRODUCT_NAME "${BRAMIL_PRODUCT_NAME}")
find_program(BRAMIL_GIT git)
set(CPACK_BRAMIL_GIT "${BRAMIL_GIT}")
set(CPACK_BRAMIL_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_BRAMIL_RELEASE_EPOCH "${BRAMIL_RELEASE_EPOCH}")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_BRAMIL_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_BRAMIL_PACKAGING_DIR "${BRAMIL_PACKAGING_DIR}")
set(CPACK_BRAMIL_HOMEPAGE "${BRAMIL_PROJECT_URL}")
# A package's modes are its own: folders 0755, programs 0755, other files
# 0644, whatever umask the build machine runs under.
set(CPACK_PRE_BUILD_SCRIPTS "${BRAMIL_PACKAGING_DIR}/modes-arbre.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${BRAMIL_PACKAGING_DIR}/modes-paquet.cmake")

# What each version changed, in each package's form (packaging/versions.json).
set(BRAMIL_PACKAGE_RELEASE 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${BRAMIL_PACKAGING_DIR}/versions.json" "${BRAMIL_PACKAGING_DIR}/versions.py")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" -B "${BRAMIL_PACKAGING_DIR}/versions.py"
          "${BRAMIL_PACKAGING_DIR}/versions.json" "${BRAMIL_PACKAGING_WORK}"
          --version "${BRAMIL_VERSION}" --date "${BRAMIL_RELEASE_DATE}"
          --package "${BRAMIL_PACKAGE_NAME}" --maintainer "${BRAMIL_MAINTAINER}"
          --release "${BRAMIL_PACKAGE_RELEASE}"
  COMMAND_ERROR_IS_FATAL ANY)
file(READ "${BRAMIL_PACKAGING_WORK}/releases.xml" BRAMIL_APPSTREAM_RELEASES)

# The companion, laid out by its own install component at install time.
function(bramil_install_companion root)
  install(CODE "set(BRAMIL_COMPANION_CONFIGURED \"${BRAMIL_COMPANION_DIR}\")
set(BRAMIL_COMPANION_ROOT \"${root}\")" COMPONENT companion)
  install(SCRIPT "${BRAMIL_PACKAGING_DIR}/compagnon.cmake" COMPONENT companion)
endfunction()

if(WIN32)
  set(BRAMIL_INSTALL_ROOT ".")
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_FILE_NAME "${BRAMIL_PACKAGE_NAME}-${BRAMIL_VERSION}-windows-x64")
  # CPack looks for NSIS.template.in here before its own.
  set(CPACK_MODULE_PATH "${BRAMIL_PACKAGING_DIR}/windows")
  set(CPACK_NSIS_MUI_ICON "${BRAMIL_MANIFEST_DIR}/icons/icon.ico")
  set(CPACK_NSIS_MUI_UNIICON "${BRAMIL_MANIFEST_DIR}/icons/icon.ico")
  set(CPACK_BRAMIL_FILE_VERSION
      "${BRAMIL_VERSION_MAJOR}.${BRAMIL_VERSION_MINOR}.${BRAMIL_VERSION_PATCH}.0")
  set(CPACK_BRAMIL_COPYRIGHT "${BRAMIL_COPYRIGHT}")

  # The installer's statuses beyond NSIS's own 0 (done), 1 (cancelled by
  # the user) and 2 (any other error), and its silent switch: the NSIS
  # script and the winget manifest both take them from here.
  set(CPACK_BRAMIL_EXIT_OTHER_ERROR 2)
  set(CPACK_BRAMIL_EXIT_RUNTIME_MISSING 3)
  set(CPACK_BRAMIL_EXIT_BRAMIL_OPEN 4)
  set(CPACK_BRAMIL_EXIT_FILES_KEPT 5)
  set(CPACK_BRAMIL_SILENT_SWITCH "/S")
  # What the uninstall entry and users run, a program of ours, and the
  # uninstaller proper that it runs in place and waits for, which the
  # installer writes.
  set(CPACK_BRAMIL_UNINSTALLER "desinstaller.exe")
  set(CPACK_BRAMIL_UNINSTALLER_PROPER "desinstallation.exe")
  add_subdirectory("${BRAMIL_PACKAGING_DIR}/windows/desinstaller"
                   "${CMAKE_BINARY_DIR}/packaging/desinstaller")

  # The winget manifest (packaging/windows/winget.py), written beside the
  # installer in <package directory>/winget, from these facts and the
  # installer's own bytes. Until there is a site, the installer's address
  # is the project's placeholder.
  file(READ "${BRAMIL_PACKAGING_DIR}/versions.json" _versions)
  string(JSON _changes GET "${_versions}" versions 0 changes)
  set(_facts "{}")
  foreach(_fact IN ITEMS
          "identifier;${BRAMIL_COMPANY_NAME}.${BRAMIL_PRODUCT_NAME}"
          "version;${BRAMIL_VERSION}" "locale;fr-FR" "name;${BRAMIL_PRODUCT_NAME}"
          "publisher;${BRAMIL_COMPANY_NAME}" "homepage;${BRAMIL_PROJECT_URL}"
          "download;${BRAMIL_PROJECT_URL}telechargements/" "licence;MIT"
          "copyright;${BRAMIL_COPYRIGHT}" "summary;${BRAMIL_SUMMARY}"
          "moniker;${BRAMIL_PACKAGE_NAME}" "product_code;${BRAMIL_IDENTIFIER}")
    list(GET _fact 0 _key)
    list(GET _fact 1 _value)
    string(REPLACE "\\" "\\\\" _value "${_value}")
    string(REPLACE "\"" "\\\"" _value "${_value}")
    string(JSON _facts SET "${_facts}" "${_key}" "\"${_value}\"")
  endforeach()
  string(JSON _facts SET "${_facts}" description
         "\"Bramil ouvre une fenêtre sur le compagnon, un service web local en Python, le démarre et l'arrête quand la fenêtre se ferme. Il a besoin de Microsoft Edge WebView2.\"")
  string(JSON _facts SET "${_facts}" changes "${_changes}")
  string(JSON _facts SET "${_facts}" statuses
         "[[1, \"cancelledByUser\"], [${CPACK_BRAMIL_EXIT_RUNTIME_MISSING}, \"missingDependency\"], [${CPACK_BRAMIL_EXIT_BRAMIL_OPEN}, \"packageInUse\"]]")
  string(JSON _facts SET "${_facts}" switches
         "{\"Silent\": \"${CPACK_BRAMIL_SILENT_SWITCH}\", \"SilentWithProgress\": \"${CPACK_BRAMIL_SILENT_SWITCH}\", \"InstallLocation\": \"/D=<INSTALLPATH>\"}")
  string(JSON _facts SET "${_facts}" dependencies "[\"Microsoft.EdgeWebView2Runtime\"]")
  set(CPACK_BRAMIL_WINGET_FACTS "${BRAMIL_PACKAGING_WORK}/winget.json")
  file(WRITE "${CPACK_BRAMIL_WINGET_FACTS}" "${_facts}\n")
  list(APPEND CPACK_POST_BUILD_SCRIPTS "${BRAMIL_PACKAGING_DIR}/windows/winget.cmake")

  # The welcome and finish pages show the mascot instead of NSIS's own picture.
  set(CPACK_BRAMIL_WELCOME_BITMAP "${BRAMIL_PACKAGING_WORK}/accueil.bmp")
  add_custom_command(
    OUTPUT "${CPACK_BRAMIL_WELCOME_BITMAP}"
    COMMAND "${Python3_EXECUTABLE}" -B "${BRAMIL_PACKAGING_DIR}/windows/accueil.py"
            "${BRAMIL_CONTENT_DIR}/bramil.png" "${CPACK_BRAMIL_WELCOME_BITMAP}"
    DEPENDS "${BRAMIL_PACKAGING_DIR}/windows/accueil.py" "${BRAMIL_CONTENT_DIR}/bramil.png"
            "${BRAMIL_MANIFEST_DIR}/icons/dessin/dessiner.py"
    COMMENT "Painting the installer's welcome picture"
    VERBATIM)
  add_custom_target(bramil_installer_pictures ALL DEPENDS "${CPACK_BRAMIL_WELCOME_BITMAP}")

  install(TARGETS bramil RUNTIME DESTINATION "${BRAMIL_INSTALL_ROOT}")
  # The shortcuts name this file, so they keep the mascot even where the
  # shell cannot read the executable's own icon.
  install(FILES "${BRAMIL_MANIFEST_DIR}/icons/icon.ico" DESTINATION "${BRAMIL_INSTALL_ROOT}"
          RENAME bramil.ico)
  install(FILES "${BRAMIL_LICENCE_FILE}" DESTINATION "${BRAMIL_INSTALL_ROOT}")
  # Microsoft's loader, which the launcher loads from its own folder, and the
  # licence it is redistributed under.
  install(FILES "${BRAMIL_WEBVIEW2_LOADER}" DESTINATION "${BRAMIL_INSTALL_ROOT}")
  install(FILES "${BRAMIL_WEBVIEW2_LICENSE}" DESTINATION "${BRAMIL_INSTALL_ROOT}"
          RENAME "${BRAMIL_WEBVIEW2_NOTICE_NAME}")
  bramil_install_companion("${BRAMIL_INSTALL_ROOT}")
else()
  # The launcher and the companion share one directory outside the search
  # path; /usr/bin only holds a link to the launcher. Debian keeps such a
  # program's folder in /usr/lib; Fedora and openSUSE want it in
  # /usr/libexec (BRAMIL_INSTALL_ROOT=libexec/bramil) and their rpmlint
  # flags /usr/lib on a 64-bit system.
  set(BRAMIL_INSTALL_ROOT "lib/${BRAMIL_PACKAGE_NAME}" CACHE STRING
      "The launcher's and the companion's folder under the installation prefix")
  if(NOT BRAMIL_INSTALL_ROOT MATCHES "^(lib|lib64|libexec)/[a-z0-9][a-z0-9.+-]*$")
    message(FATAL_ERROR "BRAMIL_INSTALL_ROOT '${BRAMIL_INSTALL_ROOT}' is not lib/<name>, "
                        "lib64/<name> or libexec/<name>")
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(BRAMIL_INSTALLED_ROOT "${CPACK_PACKAGING_INSTALL_PREFIX}/${BRAMIL_INSTALL_ROOT}")
  # The summary is the synopsis line, which does not repeat the package's
  # name; this is the extended description.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${BRAMIL_SUMMARY}")
  string(CONCAT BRAMIL_LONG_DESCRIPTION
    "Bramil ouvre une fenêtre sur le compagnon, un service web local en Python\n"
    "(app/server.py), le démarre et l'arrête quand la fenêtre se ferme.")

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRAMIL_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${BRAMIL_LONG_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRAMIL_PROJECT_URL}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The loading page's mascot and the companion's emoji are colour emoji,
  # empty boxes without a font that draws them.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")

  # The RPM: the same install rules, named and declared as Fedora and
  # openSUSE want (packaging/linux/rpmlint.toml tells what only their own
  # configuration settles). Its requirements are the sonames the launcher
  # links, which rpmbuild finds, and python3 with a companion (cpack.cmake).
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE "${BRAMIL_PACKAGE_RELEASE}")
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_URL "${BRAMIL_PROJECT_URL}")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${BRAMIL_LONG_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
  set(CPACK_RPM_CHANGELOG_FILE "${BRAMIL_PACKAGING_WORK}/changelog.rpm")
  # The standard folders belong to the system's own packages.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/libexec /usr/share/metainfo /usr/share/man /usr/share/man/man1 /usr/share/icons
      /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
      /usr/share/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
         /usr/share/icons/hicolor/${size}x${size} /usr/share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # CPack has no variable for these header lines of the RPM package. The emoji
  # font has a name in each family; rpm chooses between them. The build's
  # host and time come from the commit, so that two builds give one RPM.
  string(CONCAT CPACK_RPM_SPEC_MORE_DEFINE
    "Recommends: (google-noto-color-emoji-fonts or noto-coloremoji-fonts)\n"
    "Packager: ${BRAMIL_MAINTAINER}\n"
    "%define _buildhost reproducible\n"
    "%define use_source_date_epoch_as_buildtime 1\n"
    "%define clamp_mtime_to_source_date_epoch 1\n"
    "%define source_date_epoch_from_changelog 0")

  install(TARGETS bramil RUNTIME DESTINATION "${BRAMIL_INSTALL_ROOT}")
  bramil_install_companion("${BRAMIL_INSTALL_ROOT}")
  # The build keeps the launcher's debug information apart (debug-info.cmake);
  # the package's copy loses its symbol table and the compilers' notes as
  # well, as Debian's own tools strip a program, and keeps its build id.
  find_program(BRAMIL_STRIP NAMES "${CMAKE_STRIP}" strip REQUIRED)
  install(CODE "execute_process(COMMAND \"${BRAMIL_STRIP}\" --strip-unneeded
                  --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BRAMIL_INSTALL_ROOT}/bramil\"
                  COMMAND_ERROR_IS_FATAL ANY)")
  file(MAKE_DIRECTORY "${BRAMIL_PACKAGING_WORK}/bin")
  file(CREATE_LINK "../${BRAMIL_INSTALL_ROOT}/bramil" "${BRAMIL_PACKAGING_WORK}/bin/bramil"
       SYMBOLIC)
  install(FILES "${BRAMIL_PACKAGING_WORK}/bin/bramil" DESTINATION bin)

  configure_file("${BRAMIL_PACKAGING_DIR}/linux/bramil.desktop.in"
                 "${BRAMIL_PACKAGING_WORK}/${BRAMIL_IDENTIFIER}.desktop" @ONLY)
  configure_file("${BRAMIL_PACKAGING_DIR}/linux/bramil.metainfo.xml.in"
                 "${BRAMIL_PACKAGING_WORK}/${BRAMIL_IDENTIFIER}.metainfo.xml" @ONLY)
  install(FILES "${BRAMIL_PACKAGING_WORK}/${BRAMIL_IDENTIFIER}.desktop"
          DESTINATION share/applications)
  install(FILES "${BRAMIL_PACKAGING_WORK}/${BRAMIL_IDENTIFIER}.metainfo.xml"
          DESTINATION share/metainfo)
  # Debian's machine-readable copyright file, its licence text the one of
  # LICENCE.txt, each line indented and each blank line a lone dot.
  file(READ "${BRAMIL_LICENCE_FILE}" licence)
  if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n")
    message(FATAL_ERROR "${BRAMIL_LICENCE_FILE} is not the MIT licence with one copyright line "
                        "that packaging/linux/copyright.in declares")
  endif()
  set(BRAMIL_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
  string(LENGTH "${CMAKE_MATCH_0}" heading)
  string(SUBSTRING "${licence}" ${heading} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" BRAMIL_LICENCE_PARAGRAPHS "${licence}")
  string(REPLACE "\n" "\n " BRAMIL_LICENCE_PARAGRAPHS " ${BRAMIL_LICENCE_PARAGRAPHS}")
  configure_file("${BRAMIL_PACKAGING_DIR}/linux/copyright.in" "${BRAMIL_PACKAGING_WORK}/copyright"
                 @ONLY)
  install(FILES "${BRAMIL_PACKAGING_WORK}/copyright" DESTINATION "share/doc/${BRAMIL_PACKAGE_NAME}")

  # The changelog (versions.py wrote it), and the manual page from the
  # manifest, compressed as Debian wants them: at the highest level and
  # without the name or time of the file, so that the bytes are the same
  # wherever they are made.
  find_program(BRAMIL_GZIP gzip REQUIRED)
  configure_file("${BRAMIL_PACKAGING_DIR}/linux/bramil.1.in" "${BRAMIL_PACKAGING_WORK}/bramil.1"
                 @ONLY)
  foreach(document changelog bramil.1)
    execute_process(COMMAND "${BRAMIL_GZIP}" -9 --no-name --stdout
                    INPUT_FILE "${BRAMIL_PACKAGING_WORK}/${document}"
                    OUTPUT_FILE "${BRAMIL_PACKAGING_WORK}/${document}.gz"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES "${BRAMIL_PACKAGING_WORK}/changelog.gz"
          DESTINATION "share/doc/${BRAMIL_PACKAGE_NAME}")
  # The one page is French, like everything the launcher shows, and lies
  # in the hierarchy every locale falls back to.
  install(FILES "${BRAMIL_PACKAGING_WORK}/bramil.1.gz" DESTINATION share/man/man1)

  # Each PNG package icon goes to the hicolor size its name gives; a name
  # like 128x128@2x.png is drawn for twice that size. The theme also gets
  # the sizes desktops ask for most besides the package icons', and the
  # drawing itself for every other size.
  foreach(icon IN LISTS BRAMIL_PACKAGE_ICONS ITEMS icons/16x16.png icons/24x24.png
               icons/48x48.png icons/64x64.png)
    if(icon MATCHES "/([0-9]+)x([0-9]+)(@([0-9]+)x)?\\.png$")
      set(scale 1)
      if(CMAKE_MATCH_4)
        set(scale "${CMAKE_MATCH_4}")
      endif()
      math(EXPR width "${CMAKE_MATCH_1} * ${scale}")
      math(EXPR height "${CMAKE_MATCH_2} * ${scale}")
      install(FILES "${BRAMIL_MANIFEST_DIR}/${icon}"
              DESTINATION "share/icons/hicolor/${width}x${height}/apps"
              RENAME "${BRAMIL_IDENTIFIER}.png")
    endif()
  endforeach()
  install(FILES "${BRAMIL_MANIFEST_DIR}/icons/bramil.svg"
          DESTINATION share/icons/hicolor/scalable/apps RENAME "${BRAMIL_IDENTIFIER}.svg")
endif()

set(CPACK_BRAMIL_INSTALL_ROOT "${BRAMIL_INSTALL_ROOT}")
include(CPack)
