# The replication session (program module, linked from its objects, with the vis transport); the
# peer is ENet (libenet-dev).
target_sources(BenchVisSession PRIVATE $<TARGET_OBJECTS:ModVis> $<TARGET_OBJECTS:ModTvp>)
target_link_libraries(BenchVisSession PRIVATE ZamtaNetClient enet)
target_include_directories(BenchVisSession PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
