# The chat record's package is in the network library; lua5.1 is loaded at run time (dlopen).
target_link_libraries(BenchAccMessageBindings PRIVATE ZamtaNetClient ${CMAKE_DL_LIBS})
