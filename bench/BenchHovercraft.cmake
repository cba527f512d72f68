# The hovercraft's simulation step and a rewind of sixteen boards beside Bullet's raycast vehicle
# (four wheels on a static plane), and a plain loop doing the step's force arithmetic on flat
# arrays; the hovercraft is compiled into the program. Without Bullet the program is left out of
# the default build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_HOVERCRAFT_PEERS QUIET IMPORTED_TARGET bullet)
target_include_directories(BenchHovercraft PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchHovercraft PRIVATE ZamtaNetClient ZamtaStationModules)
if(BENCH_HOVERCRAFT_PEERS_FOUND)
  target_link_libraries(BenchHovercraft PRIVATE PkgConfig::BENCH_HOVERCRAFT_PEERS)
else()
  message(STATUS "BenchHovercraft: bullet not found, not built by default")
  set_target_properties(BenchHovercraft PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
