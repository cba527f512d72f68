# absl::Cord as the peer of the buffer-chain benchmarks.
find_package(absl CONFIG REQUIRED)
target_link_libraries(BenchTbuf PRIVATE absl::cord absl::strings)
