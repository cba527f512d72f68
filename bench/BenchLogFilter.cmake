# The log filter beside tail and grep on the same file.
find_package(GTest REQUIRED)
target_include_directories(BenchLogFilter PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchLogFilter PRIVATE GTest::gtest)
target_sources(BenchLogFilter PRIVATE ${CMAKE_SOURCE_DIR}/Lib/LogFilter/LogFilter.cpp)
