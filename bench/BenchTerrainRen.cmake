# A render block's geometry beside GeographicLib's geocentric conversion of the same points. The
# block geometry and the earth projection are compiled in (the program's modules are not linked).
target_sources(BenchTerrainRen PRIVATE ${CMAKE_SOURCE_DIR}/Lib/TerrainRen/TerrainBlockShape.cpp
               ${CMAKE_SOURCE_DIR}/Lib/TerrainCoord/PoxEarthCoordSystem.cpp)
find_library(GEOGRAPHICLIB_LIBRARY GeographicLib REQUIRED)
target_link_libraries(BenchTerrainRen PRIVATE ${GEOGRAPHICLIB_LIBRARY})
