# The voice Speex stages (their sources over the kernel library) beside a bare libspeex loop.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SPEEX REQUIRED IMPORTED_TARGET speex)
target_sources(BenchVoiceSpeex PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Voice/SpeexVoiceSender.cpp
                                       ${CMAKE_SOURCE_DIR}/Lib/Voice/SpeexMessageSink.cpp
                                       ${CMAKE_SOURCE_DIR}/Lib/Voice/VoiceMessageBuilder.cpp)
zamta_records(Tvp ${CMAKE_SOURCE_DIR}/Lib/Tvp/TvpDasp.dasp TARGET BenchVoiceSpeex)
target_link_libraries(BenchVoiceSpeex PRIVATE PkgConfig::BENCH_SPEEX)
