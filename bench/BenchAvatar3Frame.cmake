# A frame of 50 skinned, walking avatars through the viewer on llvmpipe beside the same meshes
# skinned once and drawn from static buffers; the avatar load rig and GL rigs of the tests.
find_package(GTest REQUIRED)
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs
                                           ${CMAKE_SOURCE_DIR}/Lib/Av3/test)
target_link_libraries(${name} PRIVATE ZamtaStationModules GTest::gtest)
