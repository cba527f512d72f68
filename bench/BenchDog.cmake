# The dog's simulator step for 100 dogs beside a plain loop of the same mode switch on flat arrays,
# and the voice-command parser beside a hash-map lookup of the lower-cased line.
target_link_libraries(BenchDog PRIVATE ZamtaNetClient ZamtaStationModules)
