find_package(pugixml REQUIRED)
# The document is loaded through the tests' in-process fake services and in-memory file system.
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs
                           ${CMAKE_SOURCE_DIR}/Lib/ZamtaDoc/test)
target_link_libraries(${name} PRIVATE ZamtaNetClient pugixml::pugixml)
