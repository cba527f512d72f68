# OpenSSL's HMAC-MD5 as the peer of the fact MAC; the receiver and the categories come from the
# network library.
find_package(OpenSSL REQUIRED)
target_link_libraries(BenchFacts PRIVATE ZamtaNetClient OpenSSL::Crypto)
target_compile_definitions(BenchFacts PRIVATE OPENSSL_API_COMPAT=0x10100000L OPENSSL_SUPPRESS_DEPRECATED)
