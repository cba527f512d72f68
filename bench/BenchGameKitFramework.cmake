# The kit object's warehouses and step beside msgpack-cxx and a floor of virtual calls; the kit
# belongs to the program, so the benchmark links the program modules.
target_link_libraries(BenchGameKitFramework PRIVATE ZamtaStationModules)
target_include_directories(BenchGameKitFramework PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_compile_definitions(BenchGameKitFramework PRIVATE MSGPACK_NO_BOOST=1)
