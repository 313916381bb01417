# The Windows builds link the static libraries of tools/windows-deps.sh. Two
# things about them the find modules do not know: OpenJPEG's header must be
# told the library is static (OPJ_STATIC), and static libtiff needs libjpeg
# and zlib after it on the link line. The targets made here, at the top of
# the tree, are the ones every folder below uses.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)
set_property(TARGET PkgConfig::OPENJP2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS OPJ_STATIC)
