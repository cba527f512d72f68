# Our Ogg Vorbis records beside a bare libvorbisfile loop; libvorbisenc makes the image.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbisfile vorbis ogg)
target_sources(BenchSoundVorbis PRIVATE $<TARGET_OBJECTS:ModSoundDriver>)
target_link_libraries(BenchSoundVorbis PRIVATE PkgConfig::BENCH_VORBISENC PkgConfig::SDL2 PkgConfig::VORBISFILE PkgConfig::FLUIDSYNTH)
