# The sample record schema of the generator's tests, generated into this program.
zamta_records(Daspc ${CMAKE_SOURCE_DIR}/Lib/Daspc/test/data/SampleRecords.dasp TARGET BenchDasp)
