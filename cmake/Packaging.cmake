# The Debian package: `cpack -G DEB` in a release build tree. The libraries the program
# links are found by dpkg-shlibdeps; what it loads at run time without linking (Qt's
# platform plugins) is named here.
set(CPACK_PACKAGE_NAME vistorn)
set(CPACK_PACKAGE_VENDOR "The Vistorn developers")
set(CPACK_PACKAGE_CONTACT "The Vistorn developers <vistorn@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast image viewer with a thumbnail cache")
# One line per list item, joined below; an item must hold no semicolon.
set(_description
    "Vistorn shows every image of a folder in a thumbnail strip and the chosen one in a"
    "viewer. Thumbnails are cached, so a folder opens at once the next time. Images can be"
    "zoomed, played as a slide show, rotated, flipped, cropped and adjusted, and saved in"
    "another format, size or colour depth. JPEG turns and flips are lossless.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${_description})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/vistorn/vistorn")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vistorn)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_GENERATOR DEB)
# Only the program and its data go into the package, never the tests or tools.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Vistorn;ALL;/")
include(CPack)
