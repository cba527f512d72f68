# The full client and the local test world as processes of their own (built here for this
# benchmark), Qt's images for the captures, and glmark2 (Debian's glmark2-x11) as the peer.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(${name} PRIVATE Qt6::Gui)
target_compile_definitions(${name} PRIVATE
  ZAMTA_FULL_CLIENT_PATH="$<TARGET_FILE:FullClient>"
  ZAMTA_LOCAL_WORLD_PATH="$<TARGET_FILE:LocalWorld>"
  ZAMTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ZAMTA_GENERATED_RESOURCES_DIR="${CMAKE_BINARY_DIR}/Resources")
add_dependencies(${name} FullClient LocalWorld)
