# The vis layer (program modules, linked from their objects, with the vis transport's records);
# the peer is Boost.Geometry's R-tree (headers only).
target_sources(BenchVisDirectory PRIVATE $<TARGET_OBJECTS:ModVis> $<TARGET_OBJECTS:ModTvp>)
target_link_libraries(BenchVisDirectory PRIVATE ZamtaNetClient)
