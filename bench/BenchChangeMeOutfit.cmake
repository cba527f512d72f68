# One change-me "GetRealizedOutfit" request against in-process peers, beside libxml2 parsing the same
# answers and writing the same answer.
find_package(LibXml2 REQUIRED)
find_package(GTest REQUIRED)
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(${name} PRIVATE ZamtaNetClient LibXml2::LibXml2 GTest::gtest)
