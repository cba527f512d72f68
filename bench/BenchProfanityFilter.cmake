# The profanity filter's word masking beside PCRE2's JIT matcher (16-bit code units).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
target_sources(BenchProfanityFilter PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Filter/ProfanityDictionary.cpp)
target_link_libraries(BenchProfanityFilter PRIVATE PkgConfig::BENCH_PCRE2)
