# The avatar controls' state machine for 100 avatars per step beside a plain switch loop over the
# same inputs.
target_link_libraries(BenchAvatarMotion PRIVATE ZamtaStationModules)
target_include_directories(BenchAvatarMotion PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
