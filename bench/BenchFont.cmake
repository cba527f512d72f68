# The font module (the program's platform modules) beside Qt's text and a bare FreeType + HarfBuzz loop.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
target_link_libraries(BenchFont PRIVATE ZamtaStationModules Qt6::Core Qt6::Gui Qt6::Widgets Freetype::Freetype
                      Fontconfig::Fontconfig harfbuzz::harfbuzz)
target_compile_definitions(BenchFont PRIVATE ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
