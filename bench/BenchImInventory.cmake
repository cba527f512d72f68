# The inventory tree and its row painting; a stock QTreeWidget with the default delegate as the peer.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_include_directories(BenchImInventory PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchImInventory PRIVATE ZamtaStationModules Qt6::Widgets)
