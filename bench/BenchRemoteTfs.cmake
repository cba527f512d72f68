# The remote file systems beside libcurl and pread; nginx is the tests' peer helper.
find_package(GTest REQUIRED)
find_package(CURL REQUIRED)
target_include_directories(BenchRemoteTfs PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchRemoteTfs PRIVATE ZamtaNetClient GTest::gtest CURL::libcurl)
