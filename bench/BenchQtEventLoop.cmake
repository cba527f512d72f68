# The main loop with Qt (the program's platform modules) beside Qt's own event loop.
find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
target_link_libraries(BenchQtEventLoop PRIVATE ZamtaStationModules Qt6::Core Qt6::Widgets)
