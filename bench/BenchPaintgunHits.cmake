# The paintgun's shot and hit protocol on three copies of 32 guns beside a loop that only widens
# steps and fills slots; the copies are the paintgun tests' three-copy host.
target_link_libraries(BenchPaintgunHits PRIVATE ZamtaStationModules)
target_include_directories(BenchPaintgunHits PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/Paintgun/test)
