# Materials beside memcpy and a std::vector of the same objects.
target_link_libraries(BenchMaterial PRIVATE ZamtaStationModules)
