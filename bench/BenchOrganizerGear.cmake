# The gear folders filled from a briefcase and shown in the folder view's list, beside a
# QStandardItemModel in a QTreeView with the same rows, on the offscreen platform; item scripts
# come from the in-memory file system.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_sources(BenchOrganizerGear PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(BenchOrganizerGear PRIVATE ${CMAKE_SOURCE_DIR}/Lib/OrganizerUi/test ${CMAKE_SOURCE_DIR}/TestSupport
                           ${CMAKE_SOURCE_DIR}/TestSupport/MemFs)
target_link_libraries(BenchOrganizerGear PRIVATE ZamtaStationModules Qt6::Widgets)
