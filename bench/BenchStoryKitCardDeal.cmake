# A story card table's shuffle and deal beside std::shuffle with std::mt19937.
target_link_libraries(BenchStoryKitCardDeal PRIVATE ZamtaStationModules)
