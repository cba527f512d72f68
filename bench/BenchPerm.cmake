# checkPerm beside lua5.1, which is loaded at run time (dlopen), not linked: its C names are ours too.
target_include_directories(BenchPerm PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchPerm PRIVATE ZamtaNetClient ${CMAKE_DL_LIBS})
