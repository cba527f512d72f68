# The animated objects' component manager beside memcpy of the same block, and the root's local
# position record beside protobuf holding the same fields.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_ANIMOB_PROTO_SRCS BENCH_ANIMOB_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchAnimob.proto)
target_sources(BenchAnimob PRIVATE ${BENCH_ANIMOB_PROTO_SRCS})
target_include_directories(BenchAnimob PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(BenchAnimob PRIVATE ZamtaNetClient ZamtaStationModules protobuf::libprotobuf)
