# The Debian package, made by CPack's DEB generator from the install tree (scripts/package).
# Everything is installed under /usr by the build's own install rules; CPack only adds the
# control file, whose dependencies dpkg-shlibdeps reads off the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumark)
set(CPACK_PACKAGE_VERSION ${VELLUMARK_VERSION})
set(CPACK_PACKAGE_VENDOR "Vellumark")
set(CPACK_PACKAGE_CONTACT "Vellumark maintainers <maintainers@vellumark.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tag editor for podcast episodes")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/../debian/description)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/vellumark/vellumark")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads plugins at run time, where dpkg-shlibdeps cannot see them. The program's own icons are
# SVG, drawn by the icon engine and image plugins in libqt6svg6; X11's platform plugin and the
# PNG and JPEG readers are in libqt6gui6 (a linked library); Wayland's is in its own package.
# libheif is opened only when a HEIC/HEIF cover is met (app/widgets/heif_image.cpp), so no
# program links it either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libheif1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
