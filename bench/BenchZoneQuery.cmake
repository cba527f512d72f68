# The zone manager is a program module (only those it needs where ZAMTA_STATION_CLOSURE is on); the
# peers are Boost.Geometry's R-tree with within() (headers only) and GEOS prepared polygons.
zamta_link_executable(BenchZoneQuery Station)
find_package(GEOS REQUIRED)
target_link_libraries(BenchZoneQuery PRIVATE GEOS::geos_c)
