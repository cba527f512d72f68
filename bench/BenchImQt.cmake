# The messenger's Qt kit; stock Qt (a Fusion QTabBar, a QEventLoop with a timer) as the peer.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_include_directories(BenchImQt PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchImQt PRIVATE ZamtaStationModules Qt6::Widgets)
