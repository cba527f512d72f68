# GUI windows' page uploads (memory and llvmpipe) and frames beside Dear ImGui's OpenGL 3 back end;
# the headless rig and the window scene are shared with the tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_IMGUI REQUIRED IMPORTED_TARGET imgui)
target_include_directories(BenchGuiWindows PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/GuiWindow/test)
target_link_libraries(BenchGuiWindows PRIVATE ZamtaStationModules PkgConfig::ZAMTA_IMGUI ${CMAKE_DL_LIBS})
