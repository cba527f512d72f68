# The kit's class-table lookups beside lua5.1; the kit belongs to the program, so the benchmark
# links the program modules.
target_include_directories(BenchGameKitPieces PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchGameKitPieces PRIVATE ZamtaStationModules ${CMAKE_DL_LIBS})
