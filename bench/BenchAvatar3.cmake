# The avatar state record's local, name and skin members marshalled and read back beside protobuf
# and msgpack-cxx encodings of the same fields; a state-table flush beside copying the same members
# into a byte vector.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_AVATAR3_PROTO_SRCS BENCH_AVATAR3_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchAvatar3.proto)
target_sources(BenchAvatar3 PRIVATE ${BENCH_AVATAR3_PROTO_SRCS})
target_include_directories(BenchAvatar3 PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(BenchAvatar3 PRIVATE MSGPACK_NO_BOOST=1)
target_link_libraries(BenchAvatar3 PRIVATE ZamtaNetClient ZamtaStationModules protobuf::libprotobuf)
