# A game piece's trigger polygons beside Bullet's GJK between a sphere and the same flat convex
# hull, and the collide pass of a full kit beside a floor loop of the same plane distances over flat
# arrays; the polygon code is compiled into the program. Without Bullet the program is left out of
# the default build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_GAME_PIECE_PEERS QUIET IMPORTED_TARGET bullet)
target_sources(BenchGamePieceCollision PRIVATE ${CMAKE_SOURCE_DIR}/Lib/GamePiece/GamePieceCollisionGeometry.cpp
                                               ${CMAKE_SOURCE_DIR}/Lib/GamePiece/GamePieceCollisionPolygons.cpp)
if(BENCH_GAME_PIECE_PEERS_FOUND)
  target_link_libraries(BenchGamePieceCollision PRIVATE PkgConfig::BENCH_GAME_PIECE_PEERS)
else()
  message(STATUS "BenchGamePieceCollision: bullet not found, not built by default")
  set_target_properties(BenchGamePieceCollision PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
