# One step of 1,000 obstacles beside a no-op virtual step on 1,000 objects.
target_link_libraries(BenchObstacleStep PRIVATE ZamtaNetClient ZamtaStationModules)
# Both loops call step through the object's table, as the world does: the compiler sees the peer's
# only class and would otherwise drop its call altogether.
target_compile_options(BenchObstacleStep PRIVATE -fno-devirtualize -fno-devirtualize-speculatively)
