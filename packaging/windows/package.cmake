# What the Windows programs are installed as: kestrel.exe, kestrel-cli.exe and a short README
# for Windows users, in one folder. CPack makes the zip of it (portable use); ./x package
# makes the installer (kestrel.nsi, beside this file) from the same files, installed into a
# folder of its own with `cmake --install`.
install(TARGETS kestrel kestrel-cli RUNTIME DESTINATION .)

# A README a Windows user opens with a double click: .txt, with CR LF line ends.
set(KESTREL_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README-windows.lf @ONLY)
file(READ ${CMAKE_CURRENT_BINARY_DIR}/README-windows.lf readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${readme}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kestrel-${PROJECT_VERSION}-windows-x64)
include(CPack)

# The installer (NSIS, Debian's makensis): the installed files of above, put into a folder of
# their own by `cmake --install`, packed by kestrel.nsi. Built with the programs, so that the
# Windows tests can install it; ./x package takes it into dist/.
find_program(KESTREL_MAKENSIS makensis)
if(KESTREL_MAKENSIS)
  # tests/windows/CMakeLists.txt names the same file.
  set(KESTREL_INSTALLER ${CMAKE_BINARY_DIR}/kestrel-${PROJECT_VERSION}-windows-x64-setup.exe)
  set(files ${CMAKE_CURRENT_BINARY_DIR}/installer-files)
  add_custom_command(OUTPUT ${KESTREL_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${files}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${files} --strip
    COMMAND ${KESTREL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${files}
            -DICON=${CMAKE_SOURCE_DIR}/ui/icon/kestrel.ico -DOUTFILE=${KESTREL_INSTALLER}
            ${CMAKE_CURRENT_LIST_DIR}/kestrel.nsi
    DEPENDS kestrel kestrel-cli ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_LIST_DIR}/kestrel.nsi
    COMMENT "Making the installer ${KESTREL_INSTALLER}" VERBATIM)
  add_custom_target(kestrel_installer ALL DEPENDS ${KESTREL_INSTALLER})
else()
  message(STATUS "makensis not found (Debian's nsis): no Windows installer")
endif()
