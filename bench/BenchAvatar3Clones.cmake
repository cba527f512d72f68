# The step of 200 idle avatar clones beside 200 bare brain steps over the same physics.
target_link_libraries(BenchAvatar3Clones PRIVATE ZamtaStationModules)
target_include_directories(BenchAvatar3Clones PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/Av3/test)
