# The dob directory with its presence database beside a Boost.Geometry R-tree (header-only).
target_sources(BenchDobDir PRIVATE ${CMAKE_SOURCE_DIR}/Lib/DobDir/DobDir.cpp
                                   ${CMAKE_SOURCE_DIR}/Lib/World/WorldPresenceDatabase.cpp)
