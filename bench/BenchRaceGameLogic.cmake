# One race step of the race kit's logic with a full zone, on the source of truth and on a clone,
# beside a loop over as many plain records.
target_link_libraries(BenchRaceGameLogic PRIVATE ZamtaStationModules)
target_sources(BenchRaceGameLogic PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(BenchRaceGameLogic PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs)
