# The platform UI package is in the station's modules, the distributed-object records in the network
# library; lua5.1 is loaded at run time (dlopen).
target_link_libraries(BenchUiBindings PRIVATE ZamtaStationModules ZamtaNetClient ${CMAKE_DL_LIBS})
