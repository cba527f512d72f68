# The object host's binary dob state of a record with 16 dasps beside protobuf holding the same
# fields.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_HOST_PROTO_SRCS BENCH_HOST_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchHostDobState.proto)
target_sources(BenchHostDobState PRIVATE ${BENCH_HOST_PROTO_SRCS})
target_include_directories(BenchHostDobState PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_SOURCE_DIR}/TestSupport
                                                     ${CMAKE_SOURCE_DIR}/fuzz)
target_link_libraries(BenchHostDobState PRIVATE ZamtaNetClient protobuf::libprotobuf)
