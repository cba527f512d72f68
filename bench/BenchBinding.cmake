# The sample binding package of the generator's tests, generated into this program.
zamta_bindings(Tolua ${CMAKE_SOURCE_DIR}/Lib/Tolua/test/data/SampleShapes.bnd TARGET BenchBinding)
target_sources(BenchBinding PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Tolua/test/BindingSamples.cpp)
target_include_directories(BenchBinding PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Tolua/test)
