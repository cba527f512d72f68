# Animation sampling beside glm's and Eigen's slerp, loading a version 5 clip beside zlib's
# uncompress of its body and assimp importing its glTF twin, the limb solver beside a glm two-bone
# solver.
find_package(assimp REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(ZLIB REQUIRED)
set(bench_gltf ${CMAKE_CURRENT_BINARY_DIR}/BenchAnimationClip.gltf)
add_custom_command(OUTPUT ${bench_gltf}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/animation_gltf.py ${bench_gltf} 300 32
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/animation_gltf.py VERBATIM)
add_custom_target(BenchAnimationClip DEPENDS ${bench_gltf})
add_dependencies(BenchAnimation BenchAnimationClip)
target_compile_definitions(BenchAnimation PRIVATE ZAMTA_BENCH_ANIMATION_GLTF="${bench_gltf}")
target_link_libraries(BenchAnimation PRIVATE ZamtaStationModules assimp::assimp Eigen3::Eigen ZLIB::ZLIB)
target_include_directories(BenchAnimation PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
