# The object host comes from the network library; the floor is the standard library's hash map.
target_link_libraries(BenchHostReceiveDup PRIVATE ZamtaNetClient)
target_include_directories(BenchHostReceiveDup PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
# The host tests' world object and its factory registration.
target_sources(BenchHostReceiveDup PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Host/test/TestDob.cpp)
target_include_directories(BenchHostReceiveDup PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Host/test)
