# Our MIDI sequencer and FluidSynth synthesiser beside the fluidsynth program's fast render.
target_sources(BenchSoundMidi PRIVATE $<TARGET_OBJECTS:ModSoundDriver>)
target_link_libraries(BenchSoundMidi PRIVATE PkgConfig::SDL2 PkgConfig::VORBISFILE PkgConfig::FLUIDSYNTH)
