# TLS bulk transfer through the endpoints beside OpenSSL on socket BIOs; the test CA helpers are
# shared with the tests.
find_package(GTest REQUIRED)
find_package(OpenSSL REQUIRED)
target_include_directories(BenchTlsBulk PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchTlsBulk PRIVATE ZamtaNetClient GTest::gtest OpenSSL::SSL OpenSSL::Crypto)
