# Frames through a pair of channel connections joined in memory, beside OpenSSL's MD5 over the
# same bytes (the share of the chained code).
find_package(OpenSSL REQUIRED)
target_link_libraries(BenchEtpChannel PRIVATE ZamtaNetClient OpenSSL::Crypto)
