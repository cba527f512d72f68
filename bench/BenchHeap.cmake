# mimalloc as the second peer of the heap benchmark. libmimalloc.so also exports malloc and free;
# the C library is named ahead of it so that glibc stays the process's malloc (the program checks).
find_package(mimalloc CONFIG REQUIRED)
find_library(ZAMTA_LIBC_SO NAMES libc.so.6 REQUIRED)
target_link_libraries(BenchHeap PRIVATE "-Wl,--push-state,--no-as-needed" ${ZAMTA_LIBC_SO} "-Wl,--pop-state" mimalloc)
