# OpenSSL's HMAC-MD5 and Base64 as the peer of the ticket benchmark.
find_package(OpenSSL REQUIRED)
target_link_libraries(BenchTickets PRIVATE OpenSSL::Crypto)
target_compile_definitions(BenchTickets PRIVATE OPENSSL_API_COMPAT=0x10100000L OPENSSL_SUPPRESS_DEPRECATED)
