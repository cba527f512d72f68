# The buggy's physics step beside ODE (a box and four spheres on hinge-2 joints) and Bullet's
# raycast vehicle; the buggy is compiled into the program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_BUGGY_PEERS REQUIRED IMPORTED_TARGET ode bullet)
target_include_directories(BenchBuggy PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchBuggy PRIVATE ZamtaNetClient ZamtaStationModules PkgConfig::BENCH_BUGGY_PEERS)
