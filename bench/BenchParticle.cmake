# The particle manager's step and quads beside a plain structure-of-arrays loop; the recording
# renderer of TestSupport stands in for the renderer.
zamta_link_executable(BenchParticle Station)
target_include_directories(BenchParticle PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
