# The kit object's warehouses and step beside msgpack-cxx and a floor of virtual calls; the kit
# belongs to the program, so its sources are built into the benchmark.
target_sources(BenchGameKitFramework PRIVATE
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitFramework1.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitOpaqueDataWarehouse.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitEditable.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitEdprops.cpp
  ${CMAKE_SOURCE_DIR}/Lib/Swob/SwobEdprops.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitRecordSets.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitExperienceHook.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameLogicFactory.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/ActionGameLogic.cpp
  ${CMAKE_SOURCE_DIR}/Lib/GameKit/PartyGameLogic.cpp)
target_include_directories(BenchGameKitFramework PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_compile_definitions(BenchGameKitFramework PRIVATE MSGPACK_NO_BOOST=1)
target_link_libraries(BenchGameKitFramework PRIVATE ZamtaNetClient)
zamta_records(GameKit ${CMAKE_SOURCE_DIR}/Lib/GameKit/GameKitFrameworkDasp.dasp TARGET BenchGameKitFramework)
