# The game kit's records beside protobuf and msgpack-cxx encodings of the same fields, and their
# text forms beside the generator's sample records of the same size.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_GAME_KIT_PROTO_SRCS BENCH_GAME_KIT_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchGameKit.proto)
target_sources(BenchGameKit PRIVATE ${BENCH_GAME_KIT_PROTO_SRCS} ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitExperienceHook.cpp)
target_include_directories(BenchGameKit PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(BenchGameKit PRIVATE MSGPACK_NO_BOOST=1)
target_link_libraries(BenchGameKit PRIVATE protobuf::libprotobuf)
zamta_records(GameKit ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitFrameworkDasp.dasp TARGET BenchGameKit)
zamta_records(Daspc ${CMAKE_SOURCE_DIR}/Lib/Daspc/test/data/SampleRecords.dasp TARGET BenchGameKit)
