# A data-driven text beside fmt's named arguments.
find_package(fmt REQUIRED)
target_include_directories(BenchDataDriven PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchDataDriven PRIVATE ZamtaNetClient fmt::fmt)
