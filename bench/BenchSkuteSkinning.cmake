# Two-joint skinning beside the same loop with Eigen (Matrix4f x Vector4f) and glm (mat4 x vec4);
# runtime morphs beside a plain axpy loop and an Eigen Map<> axpy over the same deltas.
find_package(Eigen3 REQUIRED NO_MODULE)
target_link_libraries(BenchSkuteSkinning PRIVATE ZamtaStationModules Eigen3::Eigen)
