# A 64-entry experience camera sequence played and compacted beside the same number of direct
# camera calls (program modules).
target_link_libraries(BenchExperienceCameras PRIVATE ZamtaStationModules)
target_include_directories(BenchExperienceCameras PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/Experience/test)
