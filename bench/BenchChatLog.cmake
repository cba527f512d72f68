# Chat-log lines beside fprintf to a buffered FILE*.
target_sources(BenchChatLog PRIVATE ${CMAKE_SOURCE_DIR}/Lib/ChatLog/ChatLogManager.cpp)
target_include_directories(BenchChatLog PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
