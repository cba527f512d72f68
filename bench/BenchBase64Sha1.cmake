# OpenSSL's Base64 and SHA-1 as peers.
find_package(OpenSSL REQUIRED)
target_link_libraries(BenchBase64Sha1 PRIVATE OpenSSL::Crypto)
