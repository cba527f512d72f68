# The viewer's cull walk beside a plain sphere-against-planes loop, and a frame of simple
# viewables on llvmpipe beside hand-written OpenGL; the recording and headless rigs of TestSupport.
target_link_libraries(BenchViewer PRIVATE ZamtaStationModules)
target_include_directories(BenchViewer PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
