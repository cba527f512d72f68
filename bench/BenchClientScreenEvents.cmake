# The client screen's event distribution beside a direct virtual call to the final sink.
target_link_libraries(BenchClientScreenEvents PRIVATE ZamtaStationModules)
