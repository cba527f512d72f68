# The local service host under wrk beside nginx and libmicrohttpd; the test peers' helpers (nginx,
# loopback stack) are shared with the tests.
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
target_include_directories(BenchAvManHost PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchAvManHost PRIVATE ZamtaNetClient ZamtaStationModules GTest::gtest PkgConfig::MHD)
