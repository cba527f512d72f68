# The message bar's data document beside libxml2 building and serialising the same tree.
find_package(LibXml2 REQUIRED)
target_link_libraries(BenchMessageBar PRIVATE ZamtaStationModules ZamtaNetClient LibXml2::LibXml2)
