# One step of 1,000 obstacles beside a no-op virtual step on 1,000 objects.
target_link_libraries(BenchObstacleStep PRIVATE ZamtaNetClient ZamtaStationModules)
