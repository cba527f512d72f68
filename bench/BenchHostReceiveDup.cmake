# The object host comes from the network library; the floor is the standard library's hash map.
target_link_libraries(BenchHostReceiveDup PRIVATE ZamtaNetClient)
