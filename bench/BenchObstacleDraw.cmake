# An obstacle group drawn on llvmpipe beside a bare instanced draw of its quad; the headless rig,
# the obstacle rig and the model loader rig with its in-memory file system are shared with the tests.
target_sources(BenchObstacleDraw PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_link_libraries(BenchObstacleDraw PRIVATE ZamtaStationModules)
target_include_directories(BenchObstacleDraw PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs
                                                     ${CMAKE_SOURCE_DIR}/Lib/Obstacle/test)
# The record fixtures name the obstacle tests' data folder.
target_compile_definitions(BenchObstacleDraw PRIVATE ZAMTA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/Lib/Obstacle/test/data")
