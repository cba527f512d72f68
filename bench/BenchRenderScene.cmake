# Reference-scene and overlay frames on llvmpipe (surfaceless EGL) beside hand-written OpenGL; the
# scene and the headless rig are shared with the tests.
target_link_libraries(BenchRenderScene PRIVATE ZamtaStationModules)
target_include_directories(BenchRenderScene PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
