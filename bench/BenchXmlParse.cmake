find_package(pugixml REQUIRED)
find_package(EXPAT REQUIRED)
find_package(LibXml2 REQUIRED)
target_link_libraries(${name} PRIVATE pugixml::pugixml EXPAT::EXPAT LibXml2::LibXml2)
