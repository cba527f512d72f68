# The hoverboat's simulation step beside Bullet's raycast vehicle (four wheels on a static plane)
# and a plain loop doing the step's arithmetic on flat arrays; the hoverboat is compiled into the
# program. Without Bullet the program is left out of the default build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_HOVERBOAT_PEERS QUIET IMPORTED_TARGET bullet)
target_link_libraries(BenchHoverboat PRIVATE ZamtaNetClient ZamtaStationModules)
if(BENCH_HOVERBOAT_PEERS_FOUND)
  target_link_libraries(BenchHoverboat PRIVATE PkgConfig::BENCH_HOVERBOAT_PEERS)
else()
  message(STATUS "BenchHoverboat: bullet not found, not built by default")
  set_target_properties(BenchHoverboat PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
