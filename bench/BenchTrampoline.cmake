# lua5.1 is loaded at run time (dlopen), not linked: its C names are the same as ours.
target_link_libraries(BenchTrampoline PRIVATE ${CMAKE_DL_LIBS})
# The fiber-waiting member's package, bound for this program only.
zamta_bindings(Script ${CMAKE_CURRENT_SOURCE_DIR}/BenchTrampolineWaits.bnd TARGET BenchTrampoline)
target_include_directories(BenchTrampoline PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
