# Rasters and image files beside pixman, libsquish, libpng's simplified API, TurboJPEG and
# stb_image.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_library(ZAMTA_SQUISH NAMES squish REQUIRED)
find_library(ZAMTA_TURBOJPEG NAMES turbojpeg REQUIRED)
find_library(ZAMTA_STB NAMES stb REQUIRED)
target_include_directories(BenchGra PRIVATE /usr/include/stb)
target_link_libraries(BenchGra PRIVATE ZamtaStationModules PkgConfig::ZAMTA_PIXMAN ${ZAMTA_SQUISH}
                      ${ZAMTA_TURBOJPEG} ${ZAMTA_STB} PNG::PNG JPEG::JPEG)
