# The pob directory and the briefcase cache checksum beside pugixml with std::unordered_map and
# zlib's crc32; the fibers run on the tests' virtual queue.
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)
target_include_directories(BenchPob PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchPob PRIVATE ZamtaNetClient pugixml::pugixml ZLIB::ZLIB)
