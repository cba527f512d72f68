# The dog's animator frame, and its leg stage and pose output, beside Eigen forward kinematics with an analytic two-bone
# solve for four legs, and a plain-loop floor.
find_package(Eigen3 REQUIRED NO_MODULE)
target_link_libraries(BenchDogPose PRIVATE ZamtaStationModules Eigen3::Eigen)
