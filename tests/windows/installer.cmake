# The installer under Wine: a silent install into the test prefix, the installed kestrel-cli.exe
# against kestrel-sim of the native build on COM4, a silent uninstall. The installer is the one
# packaging/windows/package.cmake makes (with makensis; without it there is no test).
find_program(KESTREL_MAKENSIS makensis)
if(NOT KESTREL_MAKENSIS)
  return()
endif()
add_test(NAME windows_installer
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/installer_test.sh
          ${CMAKE_BINARY_DIR}/kestrel-${PROJECT_VERSION}-windows-x64-setup.exe
          ${KESTREL_NATIVE_BUILD_DIR}/tools/kestrel-sim ${KESTREL_WINE} ${KESTREL_WINE_PREFIX} ${PROJECT_VERSION})
# COM4 of the prefix, and what is installed in it, are shared by everything that runs there.
set_tests_properties(windows_installer PROPERTIES
  TIMEOUT 600 SKIP_RETURN_CODE 77 RESOURCE_LOCK kestrel_wine_com_ports)
