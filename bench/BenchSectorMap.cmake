# The sector map lives in the network library; the peer is Boost.Geometry's R-tree (headers only).
target_link_libraries(BenchSectorMap PRIVATE ZamtaNetClient)
