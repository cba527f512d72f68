# Module and test helpers.
#
# zamta_module(<Name> [DELIVERABLE Kernel|NetClient|Station] [LIBS <libs...>] [GENERATED <files...>])
#   Builds Lib/<Name>/*.cpp (and *.c, *.S) as the OBJECT library Mod<Name>, linked into the named
#   deliverable (Kernel by default). Tests in Lib/<Name>/test/*.cpp form the executable Test<Name>,
#   linked against the deliverable; each GoogleTest case becomes one CTest test.
include(GoogleTest)

function(zamta_module name)
  cmake_parse_arguments(M "" "DELIVERABLE" "LIBS;GENERATED;TEST_LIBS" ${ARGN})
  if(NOT M_DELIVERABLE)
    set(M_DELIVERABLE Kernel)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  set(target Mod${name})
  # Assembly sources go through the C compiler driver, which preprocesses and assembles them.
  foreach(src ${srcs})
    if(src MATCHES "\\.S$")
      set_source_files_properties(${src} PROPERTIES LANGUAGE C COMPILE_OPTIONS "-x;assembler-with-cpp")
    endif()
  endforeach()
  if(srcs OR M_GENERATED)
    add_library(${target} OBJECT ${srcs} ${M_GENERATED})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/Lib ${ZAMTA_GENERATED_DIR})
    string(TOUPPER ${M_DELIVERABLE} upper)
    target_compile_definitions(${target} PRIVATE ZAMTA_BUILDING_${upper}=1)
    if(M_LIBS)
      target_link_libraries(${target} PUBLIC ${M_LIBS})
    endif()
    set_property(GLOBAL APPEND PROPERTY ZAMTA_${M_DELIVERABLE}_MODULES ${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZAMTA_${M_DELIVERABLE}_LIBS ${M_LIBS})

  if(ZAMTA_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp)
    if(tests)
      set(test_target Test${name})
      add_executable(${test_target} ${tests})
      target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/Lib ${ZAMTA_GENERATED_DIR}
                                 ${CMAKE_CURRENT_SOURCE_DIR}/test)
      target_compile_definitions(${test_target} PRIVATE
        ZAMTA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/test/data")
      zamta_link_executable(${test_target} ${M_DELIVERABLE})
      target_link_libraries(${test_target} PRIVATE GTest::gtest GTest::gmock ZamtaTestMain ${M_TEST_LIBS})
      set_property(GLOBAL APPEND PROPERTY ZAMTA_TEST_TARGETS ${test_target})
    endif()
  endif()
endfunction()

# Links an executable against a deliverable. In sanitizer builds the executable also carries the
# forwarding definitions of the global allocation operators, so that they win over the sanitizer
# runtime's (which is searched before every shared library).
function(zamta_link_executable target deliverable)
  if(deliverable STREQUAL "Kernel")
    target_link_libraries(${target} PRIVATE ZamtaKernel)
  elseif(deliverable STREQUAL "NetClient")
    target_link_libraries(${target} PRIVATE ZamtaNetClient ZamtaKernel)
  else()
    target_link_libraries(${target} PRIVATE ZamtaKernel)
    if(TARGET ZamtaNetClient)
      target_link_libraries(${target} PRIVATE ZamtaNetClient)
    endif()
  endif()
  # ZamtaExeNew is defined after the modules; link it by name, resolved when generating.
  if(EXISTS ${CMAKE_SOURCE_DIR}/Dll/ZamtaKernel/exe/ExeNew.cpp)
    target_link_libraries(${target} PRIVATE ZamtaExeNew)
  endif()
endfunction()

function(zamta_finish_tests)
  if(NOT ZAMTA_BUILD_TESTS)
    return()
  endif()
  get_property(test_targets GLOBAL PROPERTY ZAMTA_TEST_TARGETS)
  foreach(t ${test_targets})
    gtest_discover_tests(${t}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES
        ENVIRONMENT "ASAN_OPTIONS=allow_user_segv_handler=1:handle_segv=0:detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1;CI=true"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
        TIMEOUT 300)
  endforeach()
endfunction()
