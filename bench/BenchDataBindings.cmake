# The file-user trampoline lives in the network library, which registers it when it loads: nothing
# else of it is named here, so it is kept linked. lua5.1 is loaded at run time (dlopen), not linked:
# its C names are the same as ours.
target_link_options(BenchDataBindings PRIVATE -Wl,--no-as-needed)
target_link_libraries(BenchDataBindings PRIVATE ZamtaNetClient ${CMAKE_DL_LIBS})
