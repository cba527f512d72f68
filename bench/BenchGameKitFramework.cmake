# The kit object's warehouses and step beside msgpack-cxx and a floor of virtual calls; the kit
# belongs to the program, so its sources are built into the benchmark.
include(${CMAKE_CURRENT_SOURCE_DIR}/GameKitSources.cmake)
target_sources(BenchGameKitFramework PRIVATE ${BENCH_GAME_KIT_SOURCES})
target_include_directories(BenchGameKitFramework PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_compile_definitions(BenchGameKitFramework PRIVATE MSGPACK_NO_BOOST=1)
target_link_libraries(BenchGameKitFramework PRIVATE ZamtaNetClient)
zamta_records(GameKit ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitFrameworkDasp.dasp TARGET BenchGameKitFramework)
