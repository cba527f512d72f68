# The terrain's refinement beside libnoise's Perlin module, height queries beside OpenCV's remap,
# segment tests beside Bullet's heightfield, the record cache beside a Boost.MultiIndex LRU, the
# road octree beside a Boost.Geometry rtree, and texture painting beside pixman's masked OVER
# composite. The terrain database comes with the program's modules.
zamta_link_executable(BenchTerrainDb Station)
find_library(NOISE_LIBRARY noise REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(BULLET REQUIRED bullet)
# The imgproc package brings headers and libraries, no CMake package.
find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
target_include_directories(BenchTerrainDb SYSTEM PRIVATE /usr/include/libnoise ${OPENCV_INCLUDE_DIR} ${BULLET_INCLUDE_DIRS})
target_link_libraries(BenchTerrainDb PRIVATE ${NOISE_LIBRARY} PkgConfig::PIXMAN ${BULLET_LIBRARIES} ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
