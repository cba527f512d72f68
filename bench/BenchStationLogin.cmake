# The program, the minimal Qt Widgets program as its peer, and Xlib to see the windows map.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(X11 REQUIRED)
add_executable(BenchQtOneWidget ${CMAKE_CURRENT_SOURCE_DIR}/qt/QtOneWidget.cpp)
target_link_libraries(BenchQtOneWidget PRIVATE Qt6::Widgets)
target_link_libraries(BenchStationLogin PRIVATE X11::X11)
target_compile_definitions(BenchStationLogin PRIVATE
  ZAMTA_STATION_PATH="$<TARGET_FILE:ZamtaStation>"
  ZAMTA_QT_WIDGET_PATH="$<TARGET_FILE:BenchQtOneWidget>")
add_dependencies(BenchStationLogin ZamtaStation BenchQtOneWidget)
