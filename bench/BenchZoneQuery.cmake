# The zone manager is a program module; the peer is Boost.Geometry's R-tree with within() (headers
# only).
target_link_libraries(BenchZoneQuery PRIVATE ZamtaStationModules)
