# The Debian packages, built by `cpack -G DEB` in a build folder configured by scripts/package.sh:
# purgell (the command line, its manual, completions, the systemd units, /etc/purgell) and
# purgell-gui (the window). The command line gets a package of its own so that a server that runs
# clean-ups from a timer installs no Qt and no X libraries.
set(CPACK_PACKAGE_NAME purgell)
set(CPACK_PACKAGE_VENDOR "The Purgell developers")
set(CPACK_PACKAGE_CONTACT "The Purgell developers <purgell@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(PURGELL_WINDOW)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME purgell)
# The first line of each description is its package's synopsis.
set(CPACK_COMPONENT_CLI_DESCRIPTION "delete files in bulk by folder, file-name mask and date
Purgell deletes, or only lists, every file in the named folders whose name
matches a mask such as *.tmp, optionally in all subfolders and within a range
of last-write dates. It never follows a link below a listed folder, never
crosses into another file system and refuses read-only files.
.
This package holds the command line for shells, cron and systemd timers: its
manual page, bash, zsh and fish completions, and the template units
purgell@.service and purgell@.timer that run /etc/purgell/NAME.job.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME purgell-gui)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "purgell")
# Qt loads the SVG icon through a plug-in, which no library link names.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_COMPONENT_GUI_DESCRIPTION "delete files in bulk by folder, mask and date (window)
Purgell deletes, or only lists, every file in the named folders whose name
matches a mask such as *.tmp, optionally in all subfolders and within a range
of last-write dates.
.
This package holds the desktop window, prjTestPurgell, which builds, previews,
runs, saves and loads deletion jobs.")

include(CPack)
