# Standard object records and format-string marshallers beside protobuf and msgpack-cxx encodings
# of the same fields; the table indexed by record code beside std::unordered_map.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_DOB_PROTO_SRCS BENCH_DOB_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchDob.proto)
target_sources(BenchDob PRIVATE ${BENCH_DOB_PROTO_SRCS})
target_include_directories(BenchDob PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(BenchDob PRIVATE MSGPACK_NO_BOOST=1)
target_link_libraries(BenchDob PRIVATE ZamtaNetClient protobuf::libprotobuf)
