# The screen grabber's photo save and movie frames beside the cjpeg and ffmpeg commands.
target_link_libraries(BenchClientMedia PRIVATE ZamtaStationModules)
