# absl::flat_hash_set as the peer of the group membership question.
find_package(absl CONFIG REQUIRED)
target_link_libraries(BenchGroups PRIVATE ZamtaNetClient absl::flat_hash_set)
