# make package: a Debian package of exactly what cmake --install installs, built
# by CPack from the existing build. dpkg-shlibdeps works out the dependencies
# from the programs' libraries, so they follow whatever Qt the build used.
include(GNUInstallDirs)

# The documentation that every Debian package carries; installed by cmake
# --install too, so that both give the same set of files. The changelog goes in
# compressed, without a time stamp, so that the same sources give the same file.
set(ORVINDEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvindel)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
    COMMENT "Compressing the changelog")
add_custom_target(orvindel-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${ORVINDEL_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvindel)
set(CPACK_PACKAGE_VENDOR "The Orvindel developers")
set(CPACK_PACKAGE_CONTACT "The Orvindel developers <developers@orvindel.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Caesar 3 minimap viewer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orvindel draws the minimap of a Caesar 3 scenario (.map) or saved game (.sav)\n"
    "exactly as the game's own minimap shows it, pixel for pixel. It comes with a\n"
    "command-line renderer for many files at once and a thumbnailer that shows the\n"
    "minimaps in file managers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # orvindel_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvindel.net/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
