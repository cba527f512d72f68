# OpenSSL's HMAC-MD5 as the peer of the keyed MD5 benchmark.
find_package(OpenSSL REQUIRED)
target_link_libraries(BenchKeyedMd5 PRIVATE OpenSSL::Crypto)
target_compile_definitions(BenchKeyedMd5 PRIVATE OPENSSL_API_COMPAT=0x10100000L OPENSSL_SUPPRESS_DEPRECATED)
