# The curse-word dictionary beside a Hyperscan caseless literal set of the same words.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HYPERSCAN REQUIRED IMPORTED_TARGET libhs)
target_link_libraries(BenchWordDictionary PRIVATE ZamtaNetClient PkgConfig::HYPERSCAN)
