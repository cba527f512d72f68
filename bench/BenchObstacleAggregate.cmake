# The models' aggregate copy alone (its source and the vertex layout) beside Assimp.
find_package(assimp REQUIRED)
target_sources(BenchObstacleAggregate PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Som/SomAggregateAppend.cpp
                                              ${CMAKE_SOURCE_DIR}/Lib/Ren/RenVertexFormat.cpp)
target_link_libraries(BenchObstacleAggregate PRIVATE assimp::assimp)
