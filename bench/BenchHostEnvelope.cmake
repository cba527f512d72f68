# OpenSSL's HMAC-MD5 as the peer of the envelope's code; the envelope comes from the network library.
find_package(OpenSSL REQUIRED)
target_link_libraries(BenchHostEnvelope PRIVATE ZamtaNetClient OpenSSL::Crypto)
target_compile_definitions(BenchHostEnvelope PRIVATE OPENSSL_API_COMPAT=0x10100000L OPENSSL_SUPPRESS_DEPRECATED)
