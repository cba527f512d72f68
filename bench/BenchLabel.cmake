# Name tags beside cairo compositing the same images and texts, the highlight atlas beside
# stb_rect_pack, and the tag layout's step beside a plain sort; the avatar tracker and zone
# doubles are the tests'.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_CAIRO REQUIRED IMPORTED_TARGET cairo)
find_library(ZAMTA_STB NAMES stb REQUIRED)
target_include_directories(BenchLabel PRIVATE /usr/include/stb ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchLabel PRIVATE ZamtaStationModules PkgConfig::ZAMTA_CAIRO ${ZAMTA_STB})
target_compile_definitions(BenchLabel PRIVATE ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
