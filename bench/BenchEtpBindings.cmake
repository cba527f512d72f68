# lua5.1 is loaded at run time (dlopen), not linked: its C names are the same as ours.
target_link_libraries(BenchEtpBindings PRIVATE ZamtaNetClient ${CMAKE_DL_LIBS})
