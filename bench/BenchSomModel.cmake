# Model loading beside assimp reading the same mesh as binary glTF; collision tests beside FCL's
# sphere-mesh distance and Bullet's ray tests on a BVH triangle mesh.
find_package(assimp REQUIRED)
find_package(fcl REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(BenchSomModel PRIVATE ZamtaStationModules assimp::assimp fcl PkgConfig::BULLET)
target_include_directories(BenchSomModel PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Som/test)
