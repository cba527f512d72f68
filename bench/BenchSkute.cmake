# Skute decoding beside assimp importing the same mesh as binary glTF; the skin cache's look-up
# beside std::unordered_map.
find_package(assimp REQUIRED)
set(bench_skute_glb ${CMAKE_CURRENT_BINARY_DIR}/BenchSkuteSheet.glb)
add_custom_command(OUTPUT ${bench_skute_glb}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/skute_gltf.py ${bench_skute_glb}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/skute_gltf.py VERBATIM)
add_custom_target(BenchSkuteSheet DEPENDS ${bench_skute_glb})
add_dependencies(BenchSkute BenchSkuteSheet)
target_compile_definitions(BenchSkute PRIVATE ZAMTA_BENCH_SKUTE_GLB="${bench_skute_glb}")
target_link_libraries(BenchSkute PRIVATE ZamtaStationModules assimp::assimp)
target_include_directories(BenchSkute PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
