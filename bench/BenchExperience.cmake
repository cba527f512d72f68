# An experience's step with 20 seated slots beside a bare World step (program modules).
target_link_libraries(BenchExperience PRIVATE ZamtaStationModules)
target_include_directories(BenchExperience PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport ${CMAKE_SOURCE_DIR}/Lib/Experience/test)
