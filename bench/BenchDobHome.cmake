# Cached home lookups beside absl::btree_map; the name service is the tests' held resolver.
find_package(absl CONFIG REQUIRED)
target_include_directories(BenchDobHome PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchDobHome PRIVATE ZamtaNetClient absl::btree)
