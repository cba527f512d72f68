# The physics state log (one step for 8 users of 64 bytes, a rollback of 20 steps) beside a deque of
# copied snapshots and Boost.Circular_buffer doing the same copies; the position records beside
# protobuf holding the same fields.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_ROVIV_PROTO_SRCS BENCH_ROVIV_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchRovivLog.proto)
target_sources(BenchRovivLog PRIVATE ${BENCH_ROVIV_PROTO_SRCS})
target_include_directories(BenchRovivLog PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchRovivLog PRIVATE ZamtaNetClient ZamtaStationModules protobuf::libprotobuf)
