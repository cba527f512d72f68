# The script service lives in the network library.
target_link_libraries(BenchScriptService PRIVATE ZamtaNetClient)
# The test's doid map with one avatar.
target_include_directories(BenchScriptService PRIVATE ${CMAKE_SOURCE_DIR}/Lib/ScriptService/test)
target_include_directories(BenchScriptService PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
