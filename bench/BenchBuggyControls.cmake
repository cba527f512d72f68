# The buggy's driver control and presentation arithmetic, compiled into the program.
target_link_libraries(BenchBuggyControls PRIVATE ZamtaNetClient ZamtaStationModules)
