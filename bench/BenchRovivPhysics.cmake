# One physics step per ball (contacts against a plane and two spheres, 4 substeps) and a rollback
# of 20 steps, beside ODE and Bullet stepping the same scene.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_include_directories(BenchRovivPhysics PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchRovivPhysics PRIVATE ZamtaNetClient ZamtaStationModules PkgConfig::ODE PkgConfig::BULLET)
