# Decal insertions beside appending the same quads to plain rings; the recording material factory
# of TestSupport stands in for the materials.
target_link_libraries(BenchDecal PRIVATE ZamtaStationModules)
target_include_directories(BenchDecal PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
