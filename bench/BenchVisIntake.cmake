# The vis layer (program modules, linked from their objects, with the vis transport); the peers are
# ENet (libenet-dev) and a raw recvmmsg loop.
target_sources(BenchVisIntake PRIVATE $<TARGET_OBJECTS:ModVis> $<TARGET_OBJECTS:ModTvp>)
target_link_libraries(BenchVisIntake PRIVATE ZamtaNetClient enet)
