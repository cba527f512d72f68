# The raster painter (the program's platform modules) beside QPainter::drawImage.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
target_link_libraries(BenchRasterPainter PRIVATE ZamtaStationModules Qt6::Core Qt6::Gui Qt6::Widgets)
