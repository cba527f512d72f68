# The paintgun's hit-response broadcast beside protobuf holding the same fields; the records are
# compiled into the program.
find_package(Protobuf REQUIRED)
protobuf_generate_cpp(BENCH_PAINTGUN_PROTO_SRCS BENCH_PAINTGUN_PROTO_HDRS ${CMAKE_CURRENT_SOURCE_DIR}/BenchPaintgun.proto)
target_sources(BenchPaintgun PRIVATE ${BENCH_PAINTGUN_PROTO_SRCS})
target_include_directories(BenchPaintgun PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(BenchPaintgun PRIVATE protobuf::libprotobuf)
zamta_records(Dswob ${CMAKE_SOURCE_DIR}/Lib/Dswob/DswobStateMachineDasp.dasp TARGET BenchPaintgun)
zamta_records(Dswob ${CMAKE_SOURCE_DIR}/Lib/Dswob/DswobGrabHelperDasp.dasp TARGET BenchPaintgun)
zamta_records(Swob ${CMAKE_SOURCE_DIR}/Lib/Swob/SwobLargeDaspManDasp.dasp TARGET BenchPaintgun)
zamta_records(Swob ${CMAKE_SOURCE_DIR}/Lib/Swob/SwobArtHelperDasp.dasp TARGET BenchPaintgun)
zamta_records(Paintgun ${CMAKE_SOURCE_DIR}/Lib/Paintgun/PaintgunAmmoHelperDasp.dasp TARGET BenchPaintgun)
zamta_records(Paintgun ${CMAKE_SOURCE_DIR}/Lib/Paintgun/Paintgun4Dasp.dasp TARGET BenchPaintgun)
