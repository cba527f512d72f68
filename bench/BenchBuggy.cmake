# The buggy's physics step beside ODE (a box and four spheres on hinge-2 joints) and Bullet's
# raycast vehicle; the buggy is compiled into the program. Without the two peers installed the
# program is left out of the default build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_BUGGY_PEERS QUIET IMPORTED_TARGET ode bullet)
target_include_directories(BenchBuggy PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchBuggy PRIVATE ZamtaNetClient ZamtaStationModules)
if(BENCH_BUGGY_PEERS_FOUND)
  target_link_libraries(BenchBuggy PRIVATE PkgConfig::BENCH_BUGGY_PEERS)
else()
  message(STATUS "BenchBuggy: ode or bullet not found, not built by default")
  set_target_properties(BenchBuggy PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
