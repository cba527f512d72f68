find_package(pugixml REQUIRED)
find_package(LibXml2 REQUIRED)
target_link_libraries(${name} PRIVATE ZamtaNetClient pugixml::pugixml LibXml2::LibXml2)
