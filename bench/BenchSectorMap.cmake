# The sector map lives in the network library; the peers are Boost.Geometry's R-tree (headers
# only) and libspng.
find_library(SPNG_LIBRARY spng REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(BenchSectorMap PRIVATE ZamtaNetClient ${SPNG_LIBRARY} ZLIB::ZLIB)
