# The buddy list's organizer beside a doid-indexed std::unordered_map, with the organizer tests' doubles.
target_include_directories(BenchImOrganizer PRIVATE ${CMAKE_SOURCE_DIR}/Lib/ImOrganizer/test ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchImOrganizer PRIVATE ZamtaStationModules)
