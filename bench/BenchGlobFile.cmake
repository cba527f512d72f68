# Glob files beside protobuf's coded streams.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)
target_link_libraries(BenchGlobFile PRIVATE ZamtaStationModules PkgConfig::PROTOBUF)
