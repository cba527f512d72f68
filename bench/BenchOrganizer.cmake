# The Organizer's item table beside absl::flat_hash_map, and its saves through the tests' file-backed resource.
find_package(absl CONFIG REQUIRED)
target_include_directories(BenchOrganizer PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/Organizer/test)
target_link_libraries(BenchOrganizer PRIVATE ZamtaNetClient absl::flat_hash_map)
