# Decal insertions beside appending the same quads to plain rings; the recording material factory
# of TestSupport stands in for the materials.
zamta_link_executable(BenchDecal Station)
target_include_directories(BenchDecal PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
