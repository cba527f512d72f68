# The program and its modules; libevent, Qt and the minimal Qt program as peers.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_library(ZAMTA_LIBEVENT NAMES event_core event REQUIRED)
add_executable(BenchQtQuitFirstTimer ${CMAKE_CURRENT_SOURCE_DIR}/qt/QtQuitFirstTimer.cpp)
target_link_libraries(BenchQtQuitFirstTimer PRIVATE Qt6::Core)
target_link_libraries(BenchStation PRIVATE ZamtaStationModules Qt6::Core ${ZAMTA_LIBEVENT})
target_compile_definitions(BenchStation PRIVATE
  ZAMTA_STATION_PATH="$<TARGET_FILE:ZamtaStation>"
  ZAMTA_QT_QUIT_PATH="$<TARGET_FILE:BenchQtQuitFirstTimer>")
add_dependencies(BenchStation ZamtaStation BenchQtQuitFirstTimer)
