# Two-joint skinning beside the same loop with Eigen (Matrix4f x Vector4f) and glm (mat4 x vec4);
# runtime morphs beside a plain axpy loop and an Eigen Map<> axpy over the same deltas; one skinned
# figure's drawPosed frame on llvmpipe beside the same vertices drawn from a static buffer (the
# headless rig and the test mesh are shared with the tests).
find_package(Eigen3 REQUIRED NO_MODULE)
target_link_libraries(BenchSkuteSkinning PRIVATE ZamtaStationModules Eigen3::Eigen)
target_include_directories(BenchSkuteSkinning PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
