# A kit's HUD built from its XML description beside pugixml parsing the same text; the kit belongs
# to the program, so the program's modules are linked in.
find_package(pugixml REQUIRED)
target_link_libraries(BenchGameKitHud PRIVATE ZamtaStationModules pugixml::pugixml)
target_include_directories(BenchGameKitHud PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
