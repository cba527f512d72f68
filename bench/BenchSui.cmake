# The pilot input tunnel (program module, linked from the program's modules) and its input block;
# the peer is the generated codec of a plain record holding the same values.
zamta_records(Sui ${CMAKE_CURRENT_SOURCE_DIR}/BenchSuiBlock.dasp TARGET BenchSui)
target_include_directories(BenchSui PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchSui PRIVATE ZamtaNetClient ZamtaStationModules)
# The tunnel's headers include its generated records.
add_dependencies(BenchSui ModSui)
