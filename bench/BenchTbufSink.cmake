find_package(absl CONFIG REQUIRED)
target_link_libraries(${name} PRIVATE absl::cord absl::strings)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
