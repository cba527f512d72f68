# The HTTP server, client and TLS endpoints beside nginx, wrk and openssl s_time; the test peers'
# helpers (nginx, certificates) are shared with the tests.
find_package(GTest REQUIRED)
target_include_directories(BenchHttp PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchHttp PRIVATE ZamtaNetClient GTest::gtest)
