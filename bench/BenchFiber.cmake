# The fiber driver lives in the network library.
target_link_libraries(BenchFiber PRIVATE ZamtaNetClient)
