# A sign's text painted into its texture beside cairo drawing the same texts into an image surface
# (FreeType for the face's metrics); the headless rig, the obstacle rig, the model loader rig and
# the script assets are the tests'.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_sources(BenchObstacleSign PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
find_package(Freetype REQUIRED)
target_link_libraries(BenchObstacleSign PRIVATE ZamtaStationModules PkgConfig::ZAMTA_CAIRO Freetype::Freetype)
target_include_directories(BenchObstacleSign PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs
                                                     ${CMAKE_SOURCE_DIR}/Lib/Obstacle/test)
# The record fixtures name the obstacle tests' data folder; the fonts are the project's.
target_compile_definitions(BenchObstacleSign PRIVATE ZAMTA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/Lib/Obstacle/test/data"
                                                     ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
