# The World and its presence database (program modules, linked from their objects); the peer is
# Boost.Geometry's R-tree (headers only).
target_sources(BenchWorld PRIVATE $<TARGET_OBJECTS:ModWorld>)
target_link_libraries(BenchWorld PRIVATE ZamtaNetClient)
