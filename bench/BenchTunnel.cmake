# The tunnel stack (a program module, linked from its objects, with the modules it calls) and the
# test peer's host side; the peers are raw loopback UDP and length-prefixed TCP over libevent's
# bufferevents.
find_library(ZAMTA_LIBEVENT_CORE NAMES event_core event REQUIRED)
target_sources(BenchTunnel PRIVATE $<TARGET_OBJECTS:ModTunnel> $<TARGET_OBJECTS:ModWorld>)
target_include_directories(BenchTunnel PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
target_link_libraries(BenchTunnel PRIVATE ZamtaNetClient ${ZAMTA_LIBEVENT_CORE})
