# Materials and texture assets beside memcpy, a std::vector of the same objects and direct OpenGL
# calls on llvmpipe; the in-memory file system of the tests is compiled in.
target_sources(BenchMaterial PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(BenchMaterial PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport
                           ${CMAKE_SOURCE_DIR}/TestSupport/MemFs)
target_link_libraries(BenchMaterial PRIVATE ZamtaStationModules)
