# Our sample mixer beside OpenAL Soft on a loopback device.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_OPENAL REQUIRED IMPORTED_TARGET openal)
target_sources(BenchSoundMixer PRIVATE $<TARGET_OBJECTS:ModSoundDriver>)
target_link_libraries(BenchSoundMixer PRIVATE PkgConfig::BENCH_OPENAL PkgConfig::SDL2 PkgConfig::VORBISFILE PkgConfig::FLUIDSYNTH)
