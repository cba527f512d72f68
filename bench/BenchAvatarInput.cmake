# The avatar's zone check beside the bare step state, and its input routing beside a std::unordered_map.
target_link_libraries(BenchAvatarInput PRIVATE ZamtaStationModules)
