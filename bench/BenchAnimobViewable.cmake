# 200 animated objects' viewable frames beside a plain loop filling the same body transforms; the
# recording renderer, model doubles and test presences of TestSupport stand in for the renderer,
# the models and the world.
zamta_link_executable(BenchAnimobViewable Station)
target_include_directories(BenchAnimobViewable PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
