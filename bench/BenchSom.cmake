# Model vertex buffers beside memcpy and meshoptimizer's vertex decoding; skeleton poses beside
# the same chain with Eigen.
find_package(meshoptimizer REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
target_link_libraries(BenchSom PRIVATE ZamtaStationModules meshoptimizer::meshoptimizer Eigen3::Eigen)
