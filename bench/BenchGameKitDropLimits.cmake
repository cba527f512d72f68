# A kit's drop limits with 111 pieces beside counting the occupied slots alone.
target_link_libraries(BenchGameKitDropLimits PRIVATE ZamtaStationModules)
target_sources(BenchGameKitDropLimits PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(BenchGameKitDropLimits PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs)
