# Rasterising chat words into the balloon sheet through the font module beside Qt's QPainter::drawText.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
target_link_libraries(BenchChatBalloons PRIVATE ZamtaStationModules Qt6::Core Qt6::Gui Qt6::Widgets)
target_compile_definitions(BenchChatBalloons PRIVATE ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
