# One chat-mate grouping step beside Boost.Graph's connected_components on the same proximity graph.
target_include_directories(BenchChatMates PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchChatMates PRIVATE ZamtaStationModules)
