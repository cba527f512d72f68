# A source of truth's looks change for 100 avatars beside decoding the event and re-encoding the
# same members with the generated record codecs alone.
target_link_libraries(BenchAvatar3Looks PRIVATE ZamtaStationModules)
target_include_directories(BenchAvatar3Looks PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
