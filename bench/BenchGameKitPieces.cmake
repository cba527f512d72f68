# The kit's class-table lookups beside lua5.1; the kit belongs to the program, so its sources are
# built into the benchmark (the same list as the framework's benchmark).
include(${CMAKE_CURRENT_SOURCE_DIR}/GameKitSources.cmake)
target_sources(BenchGameKitPieces PRIVATE ${BENCH_GAME_KIT_SOURCES})
target_include_directories(BenchGameKitPieces PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchGameKitPieces PRIVATE ZamtaNetClient ${CMAKE_DL_LIBS})
zamta_records(GameKit ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitFrameworkDasp.dasp TARGET BenchGameKitPieces)
