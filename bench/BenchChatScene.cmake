# One step of a conversation's local world with 2 and 7 seated avatars, beside the same world's
# step with no objects. The chat props come from the build tree, the prop script from the
# resources.
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport/MemFs/MemFileSystem.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/TestSupport/MemFs)
target_link_libraries(${name} PRIVATE ZamtaStationModules)
target_compile_definitions(${name} PRIVATE
  "ZAMTA_GENERATED_RESOURCES_DIR=\"${CMAKE_BINARY_DIR}/Resources\""
  "ZAMTA_CONTENT_RESOURCES_DIR=\"${CMAKE_SOURCE_DIR}/Resources\"")
if(TARGET ChatPropFiles)
  add_dependencies(${name} ChatPropFiles)
endif()
