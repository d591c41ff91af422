# Installing and packaging, included at the end of the top CMakeLists.txt.
# The version comes from project() alone: the manual pages' title lines, the
# package's version and plinkor-history --version all take it from there.

include(GNUInstallDirs)

# Manual pages, their version filled in.
set(QUILLFEN_MAN_PAGES)
foreach(page IN ITEMS src/plinkor.6 src/history/plinkor-history.6)
  cmake_path(GET page FILENAME name)
  configure_file(${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  list(APPEND QUILLFEN_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${name})
endforeach()

install(TARGETS plinkor plinkor-history RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUILLFEN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_PACKAGE_NAME plinkor)
set(CPACK_PACKAGE_VENDOR "Quillfen")
set(CPACK_PACKAGE_CONTACT "Quillfen developers <plinkor@quillfen.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic drill for the text console")
set(CPACK_PACKAGE_DESCRIPTION "Tests of 20 problems that add or subtract whole numbers,\n\
each answer judged at once, with a timed score kept in records.txt.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
