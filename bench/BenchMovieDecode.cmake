# The movie player on GStreamer (its sources, over the kernel library) beside a bare libav decode
# loop of the same files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_MOVIE_DECODE REQUIRED IMPORTED_TARGET gstreamer-1.0 libavformat libavcodec libavutil)
target_sources(BenchMovieDecode PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Movie/MoviePlayerGst.cpp
                                        ${CMAKE_SOURCE_DIR}/Lib/Movie/MovieAudio.cpp
                                        ${CMAKE_SOURCE_DIR}/Lib/Movie/MovieFrameConvert.cpp)
target_link_libraries(BenchMovieDecode PRIVATE PkgConfig::BENCH_MOVIE_DECODE)
target_include_directories(BenchMovieDecode PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
