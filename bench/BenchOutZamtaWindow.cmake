# A browser window of the manager opened on a loopback page until its first load ends, beside a
# bare QWebEngineView loading the same page.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets)
target_include_directories(BenchOutZamtaWindow PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/UiQtWeb/test)
zamta_link_executable(BenchOutZamtaWindow Station)
target_link_libraries(BenchOutZamtaWindow PRIVATE Qt6::Widgets Qt6::WebEngineWidgets)
target_compile_definitions(BenchOutZamtaWindow PRIVATE ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
