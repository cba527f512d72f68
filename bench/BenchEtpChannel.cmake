# Frames through a pair of channel connections joined in memory, beside the same frames signed and
# checked by OpenSSL's HMAC-MD5, and OpenSSL's MD5 over the same bytes (the share of the chained code).
find_package(OpenSSL REQUIRED)
target_link_libraries(BenchEtpChannel PRIVATE ZamtaNetClient OpenSSL::Crypto)
target_compile_definitions(BenchEtpChannel PRIVATE OPENSSL_API_COMPAT=0x10100000L OPENSSL_SUPPRESS_DEPRECATED)
