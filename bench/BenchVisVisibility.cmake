# The replication session (program module, linked from its objects, with the vis transport); the
# peer is Boost.Geometry's R-tree (headers only).
target_sources(BenchVisVisibility PRIVATE $<TARGET_OBJECTS:ModVis> $<TARGET_OBJECTS:ModTvp>)
target_link_libraries(BenchVisVisibility PRIVATE ZamtaNetClient)
target_include_directories(BenchVisVisibility PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
