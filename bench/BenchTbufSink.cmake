find_package(absl CONFIG REQUIRED)
target_link_libraries(${name} PRIVATE absl::cord absl::strings)
