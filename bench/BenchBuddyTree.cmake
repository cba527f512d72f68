# The buddy tree model beside QStandardItemModel and QTreeWidget, on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_include_directories(BenchBuddyTree PRIVATE ${CMAKE_SOURCE_DIR}/Lib/Im/test)
target_link_libraries(BenchBuddyTree PRIVATE ZamtaStationModules Qt6::Widgets)
