# A glob drawn on llvmpipe beside one vertex buffer drawn with plain OpenGL; the headless rig, the
# model loader rig and its in-memory file system are shared with the tests.
target_sources(BenchGlobDraw PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_link_libraries(BenchGlobDraw PRIVATE ZamtaStationModules)
target_include_directories(BenchGlobDraw PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs)
