# The group layout alone: its source and the kernel (random generators, math).
target_sources(BenchObstacleLayout PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Obstacle/ObstacleGroup.cpp)
