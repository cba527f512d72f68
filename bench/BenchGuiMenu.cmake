# A 200-entry pop-up menu's layout and drawing beside a QMenu grabbed offscreen.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(BenchGuiMenu PRIVATE ZamtaStationModules Qt6::Widgets)
