# One step of the gun match's scores and rankings (55 participants, 7 teams) beside std::stable_sort.
target_sources(BenchGunGameLogic PRIVATE ${CMAKE_SOURCE_DIR}/Lib/GunGameLogic/GunGameRules.cpp
                                         ${CMAKE_SOURCE_DIR}/Lib/GunGameLogic/GunKitBlocks.cpp)
