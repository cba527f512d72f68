# The internet radio's MP3 sink (its source over the kernel library, on GStreamer) beside a bare
# libmpg123 feed loop; lame makes the stream.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_MP3 REQUIRED IMPORTED_TARGET gstreamer-1.0 libmpg123)
target_sources(BenchMusicMp3 PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Music/Mp3Sink.cpp)
target_link_libraries(BenchMusicMp3 PRIVATE PkgConfig::BENCH_MP3)
target_include_directories(BenchMusicMp3 PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
