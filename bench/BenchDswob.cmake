# The replicated state machine of dynamic objects and the grab helper beside Boost.MSM machines
# (the same states and timed transition; no-op transitions), and the colliding-actor record beside
# protobuf holding the same fields.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_DSWOB_PROTO_SRCS BENCH_DSWOB_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchDswob.proto)
target_sources(BenchDswob PRIVATE ${BENCH_DSWOB_PROTO_SRCS})
target_include_directories(BenchDswob PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(BenchDswob PRIVATE ZamtaNetClient ZamtaStationModules protobuf::libprotobuf)
# The Boost.MSM peer is C++17: this Boost.MSM does not compile as C++20.
target_sources(BenchDswob PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/BenchDswobParts/BoostMsm.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/BenchDswobParts/BoostMsm.cpp PROPERTIES COMPILE_OPTIONS "-std=c++17")
