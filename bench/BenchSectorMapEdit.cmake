# The sector map and its edit helper live in the network library.
target_link_libraries(BenchSectorMapEdit PRIVATE ZamtaNetClient)
