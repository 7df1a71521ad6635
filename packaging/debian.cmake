# The Debian packages, made by CPack from two install components:
#   kestrel-cli  the command line and the simulated scanner, bash completion, the udev and
#                station helpers: all a headless station needs, no wxWidgets
#   kestrel      the desktop program, its menu entry and icons; depends on kestrel-cli of the
#                same version
# Both: kestrel-cli_<version>_amd64.deb and kestrel_<version>_amd64.deb, judged by lintian.

# What each package installs: the programs; its copyright and changelog in its own doc folder.
install(TARGETS kestrel-cli kestrel-sim RUNTIME DESTINATION bin COMPONENT cli)
install(TARGETS kestrel RUNTIME DESTINATION bin COMPONENT desktop)
install(FILES kestrel.desktop DESTINATION share/applications COMPONENT desktop)
foreach(size 16 24 32 48 256)
  install(FILES ${CMAKE_SOURCE_DIR}/ui/icon/kestrel-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME kestrel.png COMPONENT desktop)
endforeach()
install(FILES kestrel-cli.bash-completion DESTINATION share/bash-completion/completions RENAME kestrel-cli
        COMPONENT cli)
# A headless station: the unit (disabled until enabled) and its settings, a conffile. Bookworm
# keeps units in /lib.
install(FILES kestrel-station.service DESTINATION /lib/systemd/system COMPONENT cli)
install(FILES kestrel-station.default DESTINATION /etc/default RENAME kestrel-station COMPONENT cli)
install(FILES ${CMAKE_SOURCE_DIR}/docs/report-schema.json DESTINATION share/doc/kestrel-cli COMPONENT cli)

# The changelog and the manual pages go in compressed, without a time stamp in the gzip header
# (so that the same sources make the same packages).
configure_file(changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(compressed ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
foreach(page kestrel.1 kestrel-cli.1 kestrel-sim.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${page}.gz
    DEPENDS ${page} VERBATIM)
  list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
endforeach()
add_custom_target(kestrel_package_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrel-cli.1.gz ${CMAKE_CURRENT_BINARY_DIR}/kestrel-sim.1.gz
        DESTINATION share/man/man1 COMPONENT cli)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrel.1.gz DESTINATION share/man/man1 COMPONENT desktop)
foreach(component_package cli:kestrel-cli desktop:kestrel)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli desktop)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SOURCE kestrel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrel developers <kestrel@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what dpkg-shlibdeps finds the programs' shared libraries in, and for the desktop
# program the command line package of exactly this version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kestrel-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "show and rewrite the OS of a ZR3 barcode scanner (command line)
Kestrel reads the OS version of a ZR3 handheld barcode scanner and rewrites its
OS over the scanner's serial (USB virtual COM) port, with XMODEM-1K.
This package holds the command line (kestrel-cli), with JSON records for
scripts, a station that updates scanners as they are plugged in (and a systemd
unit to run it headless), udev rules for desktop users, and a simulated
scanner (kestrel-sim). It needs no graphical toolkit.")
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/conffiles)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME kestrel)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "kestrel-cli (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "show and rewrite the OS of a ZR3 barcode scanner (desktop)
Kestrel reads the OS version of a ZR3 handheld barcode scanner and rewrites its
OS over the scanner's serial (USB virtual COM) port, with XMODEM-1K.
This package holds the desktop program (kestrel); the command line is in
kestrel-cli.")
include(CPack)
