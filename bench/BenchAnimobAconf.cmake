# An animated object's configuration file run and walked beside Debian's Lua 5.4 running and walking
# the same table through its C API; liblua5.4 is loaded at run time (dlopen), not linked: its C
# names are ours too.
target_link_libraries(BenchAnimobAconf PRIVATE ZamtaNetClient ZamtaStationModules ${CMAKE_DL_LIBS})
