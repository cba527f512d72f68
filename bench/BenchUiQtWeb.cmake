# The Flash host's grab and compose on Ruffle in Qt WebEngine; stock Qt (QWidget::grab of a painted
# widget) as the peer.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets)
target_include_directories(BenchUiQtWeb PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/UiQtWeb/test)
# The program's modules (only those it needs where ZAMTA_STATION_CLOSURE is on).
zamta_link_executable(BenchUiQtWeb Station)
target_link_libraries(BenchUiQtWeb PRIVATE Qt6::Widgets Qt6::WebEngineWidgets)
target_compile_definitions(BenchUiQtWeb PRIVATE ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
