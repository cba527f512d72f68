// The folder of a test program's data: ZAMTA_TEST_DATA_DIR names it (see zamta_test_data_dir in
// cmake/ZamtaModule.cmake); folders of generated files likewise (zamta_test_build_dir). Every test source sees this declaration (the test programs' precompiled
// header, or a forced include).
#pragma once

// The absolute path of the folder at relative (to the checkout's top); valid until the process
// ends.
const char* ZamtaTestDataDir(const char* relative);

// The same for a folder of the build tree (relative to the build folder's top), for files the
// build generates.
const char* ZamtaBuildTreeDir(const char* relative);
