# The doid table (a program module, built in) beside absl::flat_hash_map with a free list.
find_package(absl CONFIG REQUIRED)
target_sources(BenchTvpDoidTable PRIVATE $<TARGET_OBJECTS:ModTvp>)
target_link_libraries(BenchTvpDoidTable PRIVATE absl::flat_hash_map)
