# 112 dummies stepped and drawn as billboards on llvmpipe beside the same quads drawn from a plain
# vertex array with OpenGL; the headless rig and the doid map double are shared with the tests.
target_link_libraries(BenchDummyBillboards PRIVATE ZamtaStationModules)
target_include_directories(BenchDummyBillboards PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
