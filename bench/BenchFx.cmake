# 100 flames stepped and drawn beside 100 bare particle managers with the same particles; the
# recording renderer of TestSupport stands in for the renderer.
zamta_link_executable(BenchFx Station)
target_include_directories(BenchFx PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
