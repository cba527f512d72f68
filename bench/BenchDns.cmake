# The DNS resolver beside dnsperf against the same dnsmasq; the test peers are shared with the
# tests.
target_include_directories(BenchDns PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_compile_definitions(BenchDns PRIVATE ZAMTA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/Lib/Dns/test/data")
target_link_libraries(BenchDns PRIVATE ZamtaNetClient)
