# The camera visibility ensurer beside a plain segment-sphere loop; the test spheres and clocks of
# TestSupport stand in for the world's objects.
target_link_libraries(BenchCameraEnsurer PRIVATE ZamtaStationModules)
target_include_directories(BenchCameraEnsurer PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
