# The widgit toolkit beside QPainter on a QImage, a cairo image surface and Dear ImGui's list clipper.
find_package(Qt6 REQUIRED COMPONENTS Gui)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(ZAMTA_IMGUI REQUIRED IMPORTED_TARGET imgui)
target_include_directories(BenchWidgits PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchWidgits PRIVATE ZamtaStationModules Qt6::Gui PkgConfig::ZAMTA_CAIRO PkgConfig::ZAMTA_IMGUI)
