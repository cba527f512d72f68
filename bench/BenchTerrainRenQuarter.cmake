# One building step of the terrain renderer's block store filling a quarter of a 128-texel block
# texture from the terrain database's painter, beside pixman compositing a 64 x 64 quarter. The
# block store and the database come with the program's modules.
zamta_link_executable(BenchTerrainRenQuarter Station)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN_QUARTER REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(BenchTerrainRenQuarter PRIVATE PkgConfig::PIXMAN_QUARTER)
