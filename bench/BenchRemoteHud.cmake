# A remote HUD channel document rebuilt from its two trees, beside libxml2 building and
# serialising the same document.
find_package(LibXml2 REQUIRED)
target_include_directories(BenchRemoteHud PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchRemoteHud PRIVATE ZamtaStationModules ZamtaNetClient LibXml2::LibXml2)
