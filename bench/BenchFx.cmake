# 100 flames stepped and drawn beside 100 bare particle managers with the same particles, 100 smoke
# trails beside 100 managers of as many live particles as a trail has puffs, and the
# ground shadow's update beside its one cast; the recording renderer and the test presences of
# TestSupport stand in for the renderer and the world.
zamta_link_executable(BenchFx Station)
target_include_directories(BenchFx PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
