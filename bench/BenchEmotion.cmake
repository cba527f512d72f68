# One head's expression stepped into runtime morph weights and applied, beside an Eigen Map<> axpy
# of the same deltas; fifty avatars' emotions stepped and posed beside the animation pose functions
# (the emotion test doubles and file writer are shared with the tests).
find_package(Eigen3 REQUIRED NO_MODULE)
target_link_libraries(BenchEmotion PRIVATE ZamtaStationModules Eigen3::Eigen)
target_include_directories(BenchEmotion PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/Emotion/test)
