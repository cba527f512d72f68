# The Gear submenu of a kit script with 40 classes built into the real menu manager, beside
# formatting the same 40 labels alone.
target_link_libraries(BenchGameKitPlacementMenu PRIVATE ZamtaStationModules)
target_sources(BenchGameKitPlacementMenu PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(BenchGameKitPlacementMenu PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs)
