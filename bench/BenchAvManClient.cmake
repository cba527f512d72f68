# One request to a named service in process and over HTTP on loopback, beside libcurl against the
# same nginx; the test peers' helpers (nginx, loopback stack) are shared with the tests.
find_package(GTest REQUIRED)
find_package(CURL REQUIRED)
target_include_directories(BenchAvManClient PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchAvManClient PRIVATE ZamtaNetClient GTest::gtest CURL::libcurl)
