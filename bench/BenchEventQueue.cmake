# libevent's timers as the peer of the event-queue benchmark.
find_library(ZAMTA_LIBEVENT NAMES event_core event REQUIRED)
target_link_libraries(BenchEventQueue PRIVATE ${ZAMTA_LIBEVENT})
