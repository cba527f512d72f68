# The obstacle's config, global and text-slot arms marshalled and read back beside protobuf
# encodings of the same fields; notify and flush passes over 1,000 state tables with one changed
# arm each beside boost::dynamic_bitset scans of the same flags.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_OBSTACLE_PROTO_SRCS BENCH_OBSTACLE_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchObstacle.proto)
target_sources(BenchObstacle PRIVATE ${BENCH_OBSTACLE_PROTO_SRCS})
target_include_directories(BenchObstacle PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(BenchObstacle PRIVATE ZamtaNetClient ZamtaStationModules protobuf::libprotobuf)
