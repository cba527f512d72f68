# The OpenGL core beside direct OpenGL calls on llvmpipe (surfaceless EGL) and on a null GL.
target_link_libraries(BenchRen PRIVATE ZamtaStationModules)
