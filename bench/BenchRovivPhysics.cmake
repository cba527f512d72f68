# The object physics (the program's modules) with the small test shapes;
# ODE and Bullet as peers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(ZAMTA_BULLET REQUIRED IMPORTED_TARGET bullet)
target_include_directories(BenchRovivPhysics PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchRovivPhysics PRIVATE ZamtaNetClient ZamtaStationModules PkgConfig::ZAMTA_ODE PkgConfig::ZAMTA_BULLET)
