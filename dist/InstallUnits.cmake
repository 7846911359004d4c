# Runs at install time (from dist/CMakeLists.txt): writes the systemd units with the installed
# binary's path and the jobs' folder for the prefix in use, installs them, and makes the jobs'
# folder. Paths follow GNUInstallDirs: the configuration folder of prefix /usr is /etc, of
# /opt/NAME it is /etc/opt/NAME, else PREFIX/etc. DESTDIR is honoured by file(INSTALL).

function(purgell_full_path relative out)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

purgell_full_path("${PURGELL_BINDIR}" PURGELL_FULL_BINDIR)
purgell_full_path("${PURGELL_SYSTEMD_UNIT_DIR}" unitDir)
if(IS_ABSOLUTE "${PURGELL_SYSCONFDIR}")
  set(sysconfDir "${PURGELL_SYSCONFDIR}")
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/(usr/?)?$" AND PURGELL_SYSCONFDIR STREQUAL "etc")
  set(sysconfDir "/etc")
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/opt/" AND PURGELL_SYSCONFDIR STREQUAL "etc")
  set(sysconfDir "/etc${CMAKE_INSTALL_PREFIX}")
else()
  set(sysconfDir "${CMAKE_INSTALL_PREFIX}/${PURGELL_SYSCONFDIR}")
endif()
string(REGEX REPLACE "/+$" "" sysconfDir "${sysconfDir}")
set(PURGELL_JOB_DIR "${sysconfDir}/purgell")

# One folder per destination, so that installs to two places at once do not write each other's units.
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(written "${PURGELL_UNIT_BUILD}/${destination}")
foreach(unit purgell@.service purgell@.timer)
  configure_file("${PURGELL_UNIT_SOURCES}/${unit}.in" "${written}/${unit}" @ONLY)
endforeach()
file(INSTALL "${written}/purgell@.service" "${written}/purgell@.timer"
     DESTINATION "${unitDir}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

message(STATUS "Making: $ENV{DESTDIR}${PURGELL_JOB_DIR}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${PURGELL_JOB_DIR}")
