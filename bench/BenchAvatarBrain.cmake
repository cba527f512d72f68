# One brain step of 100 avatars (advice, walking physics with four contacts, the gait's pose and the
# feet fitted to the ground) beside sampling the same locomotion clips alone with the animation
# pose functions.
target_link_libraries(BenchAvatarBrain PRIVATE ZamtaStationModules)
target_include_directories(BenchAvatarBrain PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/Av3/test)
