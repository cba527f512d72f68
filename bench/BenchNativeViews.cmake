# The tree and list views on Qt widgets beside the bare Qt widgets.
find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
target_link_libraries(BenchNativeViews PRIVATE ZamtaStationModules Qt6::Core Qt6::Widgets)
