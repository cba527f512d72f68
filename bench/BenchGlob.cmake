# Queries against a glob of 150 blocks beside Bullet's compound of BVH triangle meshes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(BenchGlob PRIVATE ZamtaStationModules PkgConfig::BULLET)
