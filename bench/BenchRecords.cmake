# Channel records beside protobuf and msgpack-cxx encodings of the same fields.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_RECORDS_PROTO_SRCS BENCH_RECORDS_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchRecords.proto)
target_sources(BenchRecords PRIVATE ${BENCH_RECORDS_PROTO_SRCS})
target_include_directories(BenchRecords PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(BenchRecords PRIVATE MSGPACK_NO_BOOST=1)
target_link_libraries(BenchRecords PRIVATE ZamtaNetClient protobuf::libprotobuf)
