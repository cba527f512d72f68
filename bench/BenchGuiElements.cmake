# GUI elements beside QTextLayout, HarfBuzz with ICU line breaking, and QPainter on a QImage.
find_package(Qt6 REQUIRED COMPONENTS Gui)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAMTA_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(ZAMTA_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_include_directories(BenchGuiElements PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_compile_definitions(BenchGuiElements PRIVATE ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(BenchGuiElements PRIVATE ZamtaStationModules Qt6::Gui PkgConfig::ZAMTA_HARFBUZZ PkgConfig::ZAMTA_ICU)
