# The interactable component's interaction list beside a plain vector fill of the same entries.
target_link_libraries(BenchAnimobInteractable PRIVATE ZamtaNetClient ZamtaStationModules)
