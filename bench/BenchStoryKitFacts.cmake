# The story-kit service's fact intake and matching beside liburiparser's query dissection.
find_package(uriparser REQUIRED CONFIG)
target_include_directories(BenchStoryKitFacts PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
find_package(GTest REQUIRED)
target_link_libraries(BenchStoryKitFacts PRIVATE ZamtaNetClient ZamtaStationModules uriparser::uriparser GTest::gtest)
