# The ball's world objects (the program's modules) beside the landed single ball, on the small test
# shapes.
target_include_directories(BenchZamtaBall PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchZamtaBall PRIVATE ZamtaNetClient ZamtaStationModules)
