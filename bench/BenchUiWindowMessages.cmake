# The window layer's message table (the program's platform modules) beside Qt's event delivery.
find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
target_link_libraries(BenchUiWindowMessages PRIVATE ZamtaStationModules Qt6::Core Qt6::Widgets)
