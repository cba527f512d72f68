# Peers of the math benchmark: Eigen and glm (header-only).
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(glm REQUIRED)
target_link_libraries(BenchMath PRIVATE Eigen3::Eigen glm::glm)
