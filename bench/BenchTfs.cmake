# The file systems live in the network library; the batch peer is liburing.
find_library(URING_LIBRARY uring REQUIRED)
target_link_libraries(BenchTfs PRIVATE ZamtaNetClient ${URING_LIBRARY})
