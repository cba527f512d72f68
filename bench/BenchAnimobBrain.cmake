# The brain part's sensing over the world's presence database beside a brute-force loop over the
# same presences.
target_link_libraries(BenchAnimobBrain PRIVATE ZamtaNetClient ZamtaStationModules)
