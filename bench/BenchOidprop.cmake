# OVP decoding with item tables beside protobuf parsing the same records; the property database
# applying the stream beside SQLite upserts in memory.
find_package(Protobuf REQUIRED)
find_package(SQLite3 REQUIRED)
protobuf_generate_cpp(BENCH_OIDPROP_PROTO_SRCS BENCH_OIDPROP_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchOidprop.proto)
target_sources(BenchOidprop PRIVATE ${BENCH_OIDPROP_PROTO_SRCS})
target_include_directories(BenchOidprop PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchOidprop PRIVATE ZamtaNetClient ZamtaStationModules protobuf::libprotobuf SQLite::SQLite3)
