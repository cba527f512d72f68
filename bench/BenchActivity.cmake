# The activity zone's voucher pass beside std::unordered_map lookups.
target_link_libraries(BenchActivity PRIVATE ZamtaStationModules)
target_include_directories(BenchActivity PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
