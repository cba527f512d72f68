# The drawn list box beside QListWidget, QStandardItemModel and a Dear ImGui clipped list.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_IMGUI REQUIRED IMPORTED_TARGET imgui)
target_include_directories(BenchGuiListBox PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchGuiListBox PRIVATE ZamtaStationModules Qt6::Gui Qt6::Widgets PkgConfig::ZAMTA_IMGUI)
