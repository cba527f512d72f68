# The object host comes from the network library; the floor is the standard library's hash map.
target_link_libraries(BenchHostReceiveDup PRIVATE ZamtaNetClient)
target_include_directories(BenchHostReceiveDup PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
