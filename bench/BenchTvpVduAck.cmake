# The vis transport's acknowledgement record (a program module's generated code, built in) beside
# protobuf encoding the same values.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_TVP_PROTO_SRCS BENCH_TVP_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchTvpVduAck.proto)
target_sources(BenchTvpVduAck PRIVATE ${BENCH_TVP_PROTO_SRCS} $<TARGET_OBJECTS:ModTvp>)
target_include_directories(BenchTvpVduAck PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(BenchTvpVduAck PRIVATE protobuf::libprotobuf)
