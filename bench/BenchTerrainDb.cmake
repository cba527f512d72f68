# The terrain's refinement beside libnoise's Perlin module, the road octree beside a
# Boost.Geometry rtree, and texture painting beside pixman's masked OVER composite. The terrain
# database belongs to the program; the sources measured are built into the benchmark.
find_library(NOISE_LIBRARY noise REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_sources(BenchTerrainDb PRIVATE
  ${CMAKE_SOURCE_DIR}/Lib/TerrainDb/TerrainRefine.cpp
  ${CMAKE_SOURCE_DIR}/Lib/TerrainDb/TerrainFloraBumps.cpp
  ${CMAKE_SOURCE_DIR}/Lib/TerrainDb/TerrainFloraTable.cpp
  ${CMAKE_SOURCE_DIR}/Lib/TerrainDb/TerrainFloraParser.cpp
  ${CMAKE_SOURCE_DIR}/Lib/TerrainDb/TerrainPaint.cpp
  ${CMAKE_SOURCE_DIR}/Lib/TerrainDb/TerrainRoadOctree.cpp)
target_include_directories(BenchTerrainDb SYSTEM PRIVATE /usr/include/libnoise)
target_link_libraries(BenchTerrainDb PRIVATE ${NOISE_LIBRARY} PkgConfig::PIXMAN)
