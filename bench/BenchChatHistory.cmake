# The chat history view beside stock QTextEdit and QPlainTextEdit on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_include_directories(BenchChatHistory PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchChatHistory PRIVATE ZamtaStationModules Qt6::Widgets)
