# The piece controllers' step for 5 controllers of 20 pieces each, beside a loop over their state
# records alone.
target_link_libraries(BenchGameKitPieceControllers PRIVATE ZamtaStationModules)
target_include_directories(BenchGameKitPieceControllers PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
