# A chat line from A through the loopback call server to B, beside a raw TCP echo on 127.0.0.1.
target_include_directories(BenchChatPath PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchChatPath PRIVATE ZamtaStationModules)
