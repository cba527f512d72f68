# The 2-D UI manager's pick beside Bullet's ray test and a brute-force Eigen loop.
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(BenchTwoduiPick PRIVATE ZamtaStationModules Eigen3::Eigen PkgConfig::BULLET)
