# The Debian package (`cpack -G DEB`, through scripts/package.sh): the viewer, qztool and everything
# cmake/QzInstall.cmake installs, with the dependencies dpkg-shlibdeps finds in the binaries. The
# desktop, MIME and icon caches are refreshed by the triggers of the packages that own them, so the
# package needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane-zt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmorra AB")
set(CPACK_PACKAGE_CONTACT "Velmorra AB <https://www.velmorra.se>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for side-scan sonar recordings")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${QZ_PRODUCT_NAME} shows side-scan sonar recordings (XTF, EdgeTech JSF, Lowrance
SL2 and SL3, and its own scan files) as a waterfall of the sea floor:
gain-normalised, coloured, measured, geolocated, played back and printed.
The qztool command reads recordings through the same code: summaries,
pictures, printed pages, GeoTIFF mosaics, survey GeoPackages and
synthetic recordings.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The viewer's SVG icons are drawn by Qt's SVG plugins, which no binary links, so dpkg-shlibdeps cannot
# see them; the platform plugins come with libqt6gui6, which it does see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.velmorra.se)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Packages are built from a configured, built tree; nothing of the source folder belongs in them.
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
