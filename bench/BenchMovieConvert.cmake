# The movie texture's frame conversion (its one source, which needs no other module) beside
# libswscale.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
target_sources(BenchMovieConvert PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Movie/MovieFrameConvert.cpp)
target_link_libraries(BenchMovieConvert PRIVATE PkgConfig::BENCH_SWSCALE)
