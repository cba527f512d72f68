# The coordinate system lives in the network library; the peer is S2 (libs2-dev).
find_library(S2_LIBRARY s2 REQUIRED)
target_link_libraries(BenchTerrainCoord PRIVATE ZamtaNetClient ${S2_LIBRARY})
