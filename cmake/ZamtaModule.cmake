# Module and test helpers.
#
# zamta_module(<Name> [DELIVERABLE Kernel|NetClient|Station] DEPENDS <modules...>|NONE
#              [FILES <files...>] [LIBS <libs...>] [GENERATED <files...>] [TEST_LIBS <libs...>]
#              [TESTS_LEAK <reason>])
#   Builds the module's sources as the OBJECT library Mod<Name>, linked into the named deliverable
#   (Kernel by default).
#
#   DEPENDS names every module whose headers this module's sources include (NONE at the bottom).
#   Indirect dependencies may be left out: a module reaches what its dependencies reach. The
#   declarations must not form a cycle. tools/check_layers.py (the CTest test LayerCheck) checks
#   them against the includes and prints the graph (--graph) and the README's module map (--map).
#   The comment line right above the call is the module's purpose in that map.
#
#   Each module has its own folder named after it, Lib/<Name>/ (tools/check_layers.py checks it),
#   and is made of every source there (*.cpp, *.c, *.S; headers belong to it too). FILES lists
#   the folder's files instead, headers included. Tests in Lib/<Name>/test/*.cpp form the
#   executable Test<Name>, linked against the deliverable; each GoogleTest case becomes one CTest
#   test (in the sanitizer build the cases run in one process and each case's test reports its
#   verdict from that run).
#
#   The sanitizer build runs every test program with leak detection on (suppressions in
#   TestSupport/lsan.supp). TESTS_LEAK turns it off for the folder's test program, saying why;
#   it is meant for leaks known and still to be mended.
#
#   Example:
#     # Virtual and frozen clocks.
#     zamta_module(TimeVirtual DEPENDS Time Event)
include(GoogleTest)

# The thread-sanitizer build (Tsan) builds and runs only the test programs of the modules that run
# threads or hand work between them:
#   TestZamta         the tracked heap's per-thread caches and the interned-string table
#   TestOs            worker threads, wake events, the single-instance listener thread, sockets
#   TestFid           fault-isolation domains per thread, the fault signal handler
#   TestEvent         events added from other threads, the queue's wake-up
#   TestTime          the default clock woken from another thread
#   TestLog           log lines written from several threads
#   TestTbuf          buffer pools shared between threads
#   TestInet          the socket platform and the inet stack, sends from several threads
#   TestFiber         fiber switches (annotated for the sanitizer) and fibers run from several threads
#   TestTfs           the asynchronous file system's worker threads
#   TestVis           the vis router's threads
#   TestClientHealth  the health monitor's thread
#   TestSoundDriver   the sample mixer pulled on a thread of its own
#   TestChatLog       the chat logs' writer thread and the pages it takes from the main thread
#   TestVoice         the voice packets handed between the real-time thread and the main thread
#   TestMovie         each movie's decoding thread, the GStreamer player's frames handed to the main thread
set(ZAMTA_TSAN_TESTS TestZamta TestOs TestFid TestEvent TestTime TestLog TestTbuf TestInet
    TestFiber TestTfs TestVis TestClientHealth TestSoundDriver TestChatLog TestVoice TestMovie)
# Of those, the programs whose threads are mostly an uninstrumented library's own (GStreamer's
# streaming threads): the accesses that the library's calls into the C library make (its allocations,
# copies) are not checked, as the library's synchronisation (atomics, futex-based locks) is invisible;
# its locks and threads still order our code. Suppressing the libraries (called_from_lib) instead
# hides their thread starts and locks too, and then reports our own callbacks on their threads.
set(ZAMTA_TSAN_FOREIGN_THREADS TestMovie)

# CI runs every test program in the sanitizer build (Asan), which also builds and links the program
# and starts it from its tests. Its plain build (the preset plain) builds and runs only the test
# programs whose code is built differently without the sanitizers, with the libraries they link
# (the kernel and the network library, the only ones whose sources ask ZAMTA_ADDRESS_SANITIZER or
# ZAMTA_THREAD_SANITIZER; the program's modules compile the same code in both builds):
#   TestZamta  the tracked heap's per-thread caches (and their tests) exist only there
#   TestFiber  the scheduler switches fibers inline only there
#   TestFid    the domain arena gets its preferred address only there
set(ZAMTA_PLAIN_TESTS TestZamta TestFiber TestFid)

# Whether the build makes the test program named: every one, except in the thread-sanitizer build.
function(zamta_test_wanted test_target out)
  if(NOT ZAMTA_BUILD_TESTS)
    set(${out} FALSE PARENT_SCOPE)
  elseif(CMAKE_BUILD_TYPE STREQUAL "Tsan" AND NOT test_target IN_LIST ZAMTA_TSAN_TESTS)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(zamta_module name)
  cmake_parse_arguments(M "" "DELIVERABLE;TESTS_LEAK" "LIBS;GENERATED;TEST_LIBS;FILES;DEPENDS" ${ARGN})
  if(NOT M_DELIVERABLE)
    set(M_DELIVERABLE Kernel)
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(M_FILES)
    set(srcs "")
    foreach(f ${M_FILES})
      if(f MATCHES "\\.(cpp|c|S)$")
        list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      endif()
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  endif()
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
    # Where tests are built, the program modules also form the shared library the tests load
    # (Prog/Zuvuva): their symbols are visible.
    if(M_DELIVERABLE STREQUAL "Station" AND ZAMTA_BUILD_TESTS)
      set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default C_VISIBILITY_PRESET default
                            VISIBILITY_INLINES_HIDDEN OFF)
    endif()
    set_property(GLOBAL APPEND PROPERTY ZAMTA_OBJECT_MODULES ${name})
    set_property(GLOBAL PROPERTY ZAMTA_DEPENDS_OF_${name} ${M_DEPENDS})
    set_property(GLOBAL PROPERTY ZAMTA_GENERATED_OF_${name} ${M_GENERATED})
    if(M_GENERATED)
      set_property(GLOBAL APPEND PROPERTY ZAMTA_GENERATING_MODULES ${name})
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZAMTA_${M_DELIVERABLE}_LIBS ${M_LIBS})
  # For the program modules' closures (zamta_link_station_closures): every module, header-only ones
  # too, with its dependencies, and the modules of each folder.
  set_property(GLOBAL PROPERTY ZAMTA_CLOSURE_DEPENDS_OF_${name} ${M_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY ZAMTA_FOLDER_MODULES_${folder} ${name})
  if(srcs OR M_GENERATED)
    set_property(GLOBAL PROPERTY ZAMTA_DELIVERABLE_OF_${name} ${M_DELIVERABLE})
  endif()

  # The folder's tests go with the module named after the folder, or with its only module.
  set(owns_tests FALSE)
  if(name STREQUAL folder OR NOT M_FILES)
    set(owns_tests TRUE)
  endif()
  zamta_test_wanted(Test${folder} wanted)
  if(wanted AND owns_tests)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp)
    if(tests)
      set(test_target Test${folder})
      add_executable(${test_target} ${tests})
      target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/Lib ${ZAMTA_GENERATED_DIR}
                                 ${CMAKE_CURRENT_SOURCE_DIR}/test)
      zamta_test_data_dir(${test_target} ${CMAKE_CURRENT_SOURCE_DIR}/test/data)
      zamta_link_executable(${test_target} ${M_DELIVERABLE})
      target_link_libraries(${test_target} PRIVATE GTest::gtest GTest::gmock ZamtaTestMain ${M_TEST_LIBS})
      set_property(GLOBAL APPEND PROPERTY ZAMTA_TEST_TARGETS ${test_target})
      if(M_TESTS_LEAK)
        set_property(TARGET ${test_target} PROPERTY ZAMTA_TESTS_LEAK "${M_TESTS_LEAK}")
      endif()
    endif()
  endif()
endfunction()

# Defines ZAMTA_TEST_DATA_DIR for the test program's sources: the absolute path of the folder named
# (a const char*, found at run time, valid until the process ends). The sources name only the
# folder's place in the checkout, so that their objects are the same in every checkout and the
# compiler cache serves them to every clone on the machine. The function's declaration
# (TestSupport/ZamtaTestDataDir.h) comes with the precompiled header (zamta_test_precompiled_headers)
# or, where there is none, as a forced include.
function(zamta_test_data_dir target folder)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${folder})
  target_compile_definitions(${target} PRIVATE "ZAMTA_TEST_DATA_DIR=ZamtaTestDataDir(\"${relative}\")")
  zamta_test_folder_declaration(${target})
endfunction()

# Defines the macro named for the test program's sources: the absolute path of the folder named, a
# folder of the build tree (generated files), found at run time as above.
function(zamta_test_build_dir target macro folder)
  if(NOT TARGET ${target})
    return()
  endif()
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${folder})
  target_compile_definitions(${target} PRIVATE "${macro}=ZamtaBuildTreeDir(\"${relative}\")")
  zamta_test_folder_declaration(${target})
endfunction()

function(zamta_test_folder_declaration target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options MATCHES "ZamtaTestDataDir\\.h")
      target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/TestSupport/ZamtaTestDataDir.h)
    endif()
  endif()
endfunction()

# Links an executable against a deliverable. In sanitizer builds the executable also carries the
# forwarding definitions of the global allocation operators, so that they win over the sanitizer
# runtime's (which is searched before every shared library).
function(zamta_link_executable target deliverable)
  if(deliverable STREQUAL "Kernel")
    target_link_libraries(${target} PRIVATE ZamtaKernel)
  elseif(deliverable STREQUAL "NetClient" AND ZAMTA_NETCLIENT_CLOSURE)
    # The network library's modules it needs, as objects (zamta_link_station_closures).
    target_link_libraries(${target} PRIVATE ZamtaKernel)
    set_property(GLOBAL APPEND PROPERTY ZAMTA_NETCLIENT_CLOSURE_TARGETS ${target})
  elseif(deliverable STREQUAL "NetClient")
    target_link_libraries(${target} PRIVATE ZamtaNetClient ZamtaKernel)
  else()
    target_link_libraries(${target} PRIVATE ZamtaKernel)
    if(TARGET ZamtaNetClient)
      target_link_libraries(${target} PRIVATE ZamtaNetClient)
    endif()
    # The program modules' objects, defined by the program's link unit; resolved when generating.
    # Where ZAMTA_STATION_CLOSURE is on, only those the executable needs (zamta_link_station_closures).
    if(EXISTS ${CMAKE_SOURCE_DIR}/Prog/Zuvuva/CMakeLists.txt AND NOT target STREQUAL "ZamtaStation")
      if(ZAMTA_STATION_CLOSURE)
        set_property(GLOBAL APPEND PROPERTY ZAMTA_STATION_CLOSURE_TARGETS ${target})
      else()
        target_link_libraries(${target} PRIVATE ZamtaStationModules)
      endif()
    endif()
  endif()
  # ZamtaExeNew is defined after the modules; link it by name, resolved when generating.
  if(EXISTS ${CMAKE_SOURCE_DIR}/Dll/ZamtaKernel/exe/ExeNew.cpp)
    target_link_libraries(${target} PRIVATE ZamtaExeNew)
  endif()
endfunction()

# Links each executable recorded by zamta_link_executable (where ZAMTA_STATION_CLOSURE is on) with
# the objects of the program modules it needs instead of every program module's: the modules whose
# headers its sources include (and the headers beside them that those include by a plain name), the
# module of its folder, and what they depend on. The builds that make a few such executables (the
# thread-sanitizer and fuzz builds) then compile those modules only. The layer checks keep the
# declared dependencies complete; a module left out shows as an undefined symbol at the link.
# Where ZAMTA_NETCLIENT_CLOSURE is on (the plain and thread-sanitizer builds, whose few test
# programs need part of the network library), these executables and those of the network library's
# modules link the network library's modules they need the same way, instead of the library.
# Call after the executables and after every module (before zamta_finish_tests, which reads the
# test programs' link closures); a later call links the executables recorded since.
function(zamta_link_station_closures)
  get_property(targets GLOBAL PROPERTY ZAMTA_STATION_CLOSURE_TARGETS)
  set_property(GLOBAL PROPERTY ZAMTA_STATION_CLOSURE_TARGETS "")
  list(REMOVE_DUPLICATES targets)
  foreach(t ${targets})
    if(ZAMTA_NETCLIENT_CLOSURE)
      zamta_link_module_closure(${t} "Station;NetClient")
    else()
      # Defined after the modules that name it.
      target_link_libraries(${t} PRIVATE ZamtaNetClient)
      zamta_link_module_closure(${t} Station)
    endif()
  endforeach()
  get_property(targets GLOBAL PROPERTY ZAMTA_NETCLIENT_CLOSURE_TARGETS)
  set_property(GLOBAL PROPERTY ZAMTA_NETCLIENT_CLOSURE_TARGETS "")
  list(REMOVE_DUPLICATES targets)
  foreach(t ${targets})
    zamta_link_module_closure(${t} NetClient)
  endforeach()
endfunction()

# Links the executable with the objects of the modules of the deliverable named that it needs (see
# zamta_link_station_closures).
function(zamta_link_module_closure t wanted)
  get_target_property(sources ${t} SOURCES)
  get_target_property(source_dir ${t} SOURCE_DIR)
  get_filename_component(own_folder ${source_dir} NAME)
  set(folders ${own_folder})
  set(pending "")
  foreach(src ${sources})
    if(src MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${source_dir}/${src})
    endif()
    list(APPEND pending ${src})
  endforeach()
  set(scanned "")
  while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST scanned OR NOT EXISTS ${file})
      continue()
    endif()
    list(APPEND scanned ${file})
    get_filename_component(dir ${file} DIRECTORY)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      if(line MATCHES "\"([A-Za-z0-9_]+)/[^\"]*\"")
        list(APPEND folders ${CMAKE_MATCH_1})
      elseif(line MATCHES "\"([^\"/]+)\"" AND EXISTS ${dir}/${CMAKE_MATCH_1})
        list(APPEND pending ${dir}/${CMAKE_MATCH_1})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(pending "")
  foreach(f ${folders})
    get_property(in_folder GLOBAL PROPERTY ZAMTA_FOLDER_MODULES_${f})
    list(APPEND pending ${in_folder})
  endforeach()
  set(closure "")
  while(pending)
    list(POP_FRONT pending m)
    if(m IN_LIST closure OR m STREQUAL "NONE")
      continue()
    endif()
    list(APPEND closure ${m})
    get_property(deps GLOBAL PROPERTY ZAMTA_CLOSURE_DEPENDS_OF_${m})
    list(APPEND pending ${deps})
  endwhile()
  foreach(m ${closure})
    get_property(deliverable GLOBAL PROPERTY ZAMTA_DELIVERABLE_OF_${m})
    if(deliverable IN_LIST wanted)
      # An object library linked directly gives its objects and its libraries.
      target_link_libraries(${t} PRIVATE Mod${m})
    endif()
  endforeach()
endfunction()

# The target's sources of the checkout, as absolute paths (generated ones do not exist yet when
# configuring).
function(zamta_checkout_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(cpps "")
  foreach(s ${sources})
    if(NOT s MATCHES "\\.cpp$" OR s MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${s})
      set(s ${dir}/${s})
    endif()
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${s} NORMALIZE inside)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${s} NORMALIZE generated)
    if(inside AND NOT generated)
      list(APPEND cpps ${s})
    endif()
  endforeach()
  set(${out} ${cpps} PARENT_SCOPE)
endfunction()

# Batches of up to `size` checkout sources of each key's target (`prefix` then the key), chosen by
# tools/test_batches.py (its further options after `out`), each written as one source in
# <folder>/<key>/ that includes its members by their path from the checkout's top (a member's
# file-local names that the tool says to rename get a macro around it: <name>_<member's stem>). Sets
# <out>_COUNT and, per batch i, <out>_<i>_KEY, <out>_<i>_SOURCE and <out>_<i>_MEMBERS. The members
# become configure dependencies.
function(zamta_write_batches folder prefix keys size out)
  set(input "")
  set(all "")
  foreach(k ${keys})
    zamta_checkout_sources(${prefix}${k} cpps)
    list(LENGTH cpps n)
    if(n GREATER 1)
      list(JOIN cpps ";" joined)
      string(APPEND input "${k}\t${joined}\n")
      list(APPEND all ${cpps})
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${folder}/sources.txt CONTENT "${input}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/test_batches.py ${ARGN}
                  --root ${CMAKE_SOURCE_DIR} --input ${folder}/sources.txt --output ${folder}/batches.txt
                  --size ${size}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "tools/test_batches.py failed")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${all} ${CMAKE_SOURCE_DIR}/tools/test_batches.py)
  file(STRINGS ${folder}/batches.txt lines)
  set(i 0)
  foreach(line ${lines})
    string(REGEX MATCH "^[^\t]+" k "${line}")
    string(REGEX REPLACE "^[^\t]+\t" "" entries "${line}")
    set(content "")
    set(members "")
    foreach(entry ${entries})
      # "source|name|...": the names this member's batch renames in it.
      string(REPLACE "|" ";" renamed "${entry}")
      list(POP_FRONT renamed member)
      list(APPEND members ${member})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${member})
      cmake_path(GET member STEM member_stem)
      foreach(name ${renamed})
        string(APPEND content "#define ${name} ${name}_${member_stem}\n")
      endforeach()
      string(APPEND content "#include \"${relative}\"\n")
      foreach(name ${renamed})
        string(APPEND content "#undef ${name}\n")
      endforeach()
    endforeach()
    list(GET members 0 first)
    cmake_path(GET first STEM stem)
    set(batch ${folder}/${k}/${stem}Batch.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
    set(${out}_${i}_KEY ${k} PARENT_SCOPE)
    set(${out}_${i}_SOURCE ${batch} PARENT_SCOPE)
    set(${out}_${i}_MEMBERS ${members} PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out}_COUNT ${i} PARENT_SCOPE)
endfunction()

# A module's sources compile in batches of up to ZAMTA_LIBRARY_BATCH_SIZE (1: none), chosen as for the
# test programs (zamta_test_batches) with the module's own headers read too: one source of the build
# tree per batch, in the place of its first member, so that the objects keep their order. Meant for
# builds made once from a clean tree (`tools/zamta test` turns it on); an edited member compiles its
# whole batch again, and the tree's sources are read when configuring.
set(ZAMTA_LIBRARY_BATCH_SIZE 1 CACHE STRING "Library sources per batch (1: none)")
function(zamta_library_batches)
  if(ZAMTA_LIBRARY_BATCH_SIZE LESS 2)
    return()
  endif()
  get_property(all_modules GLOBAL PROPERTY ZAMTA_OBJECT_MODULES)
  # The meta-object compiler finds a class's header through the source beside it: modules that use
  # it keep their sources.
  set(modules "")
  foreach(m ${all_modules})
    get_target_property(automoc Mod${m} AUTOMOC)
    if(NOT automoc)
      list(APPEND modules ${m})
    endif()
  endforeach()
  zamta_binding_batches("${modules}")
  zamta_write_batches(${CMAKE_BINARY_DIR}/library-batches Mod "${modules}" ${ZAMTA_LIBRARY_BATCH_SIZE} batches
                      --library)
  if(batches_COUNT EQUAL 0)
    return()
  endif()
  math(EXPR last "${batches_COUNT} - 1")
  foreach(i RANGE ${last})
    set(m ${batches_${i}_KEY})
    set(batch ${batches_${i}_SOURCE})
    set(members ${batches_${i}_MEMBERS})
    list(GET members 0 first)
    get_target_property(sources Mod${m} SOURCES)
    get_target_property(source_dir Mod${m} SOURCE_DIR)
    set(kept "")
    foreach(s ${sources})
      set(absolute ${s})
      if(NOT IS_ABSOLUTE ${s} AND NOT s MATCHES "^\\$<")
        set(absolute ${source_dir}/${s})
      endif()
      if(absolute STREQUAL first)
        list(APPEND kept ${batch})
      elseif(NOT absolute IN_LIST members)
        list(APPEND kept ${s})
      endif()
    endforeach()
    set_property(TARGET Mod${m} PROPERTY SOURCES ${kept})
    # Only the batch names its members from the checkout's top: the other sources' compiles stay
    # as they are (and the compiler cache keeps serving them).
    set_source_files_properties(${batch} TARGET_DIRECTORY Mod${m} PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR})
    # A class with a member of an unnamed namespace's type is in one of the batch's included files.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      set_source_files_properties(${batch} TARGET_DIRECTORY Mod${m} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()

# A module's generated binding packages (zamta_bindings: <Pkg>Bindings.cpp, LuaTrampFor<Class>.cpp)
# compile in batches of up to ZAMTA_LIBRARY_BATCH_SIZE of their own, in the module's order, in the
# place of the batch's first package. They do not exist when configuring, so the batching tool cannot
# read them; they need not be read: every name the generator gives them at file scope carries the
# package's name, and they define no macro. A batch names its members from the generated folder
# (the same in every checkout) and stands in library-batches/<Module>/generated/; the members stay in
# the module, unbuilt, for their generation.
function(zamta_binding_batches modules)
  foreach(m ${modules})
    get_property(generated GLOBAL PROPERTY ZAMTA_GENERATED_OF_${m})
    set(packages "")
    foreach(g ${generated})
      if(g MATCHES "/(LuaTrampFor[A-Za-z0-9_]*|[A-Za-z0-9_]+Bindings)\\.cpp$")
        list(APPEND packages ${g})
      endif()
    endforeach()
    list(LENGTH packages n)
    if(n LESS 2)
      continue()
    endif()
    get_target_property(sources Mod${m} SOURCES)
    set(batch "")
    set(members "")
    set(firsts "")
    set(contents "")
    set(k 0)
    foreach(g ${packages})
      math(EXPR slot "${k} % ${ZAMTA_LIBRARY_BATCH_SIZE}")
      math(EXPR remaining "${n} - ${k}")
      if(slot EQUAL 0 AND remaining GREATER 1)
        cmake_path(GET g STEM stem)
        set(batch ${CMAKE_BINARY_DIR}/library-batches/${m}/generated/${stem}Batch.cpp)
        list(APPEND firsts ${g})
        set(content_${g} "")
        set(current ${g})
      endif()
      if(NOT slot EQUAL 0 OR remaining GREATER 1)
        file(RELATIVE_PATH relative ${ZAMTA_GENERATED_DIR} ${g})
        string(APPEND content_${current} "#include \"${relative}\"\n")
        set(batch_${current} ${batch})
        list(APPEND members ${g})
      endif()
      math(EXPR k "${k} + 1")
    endforeach()
    set(kept "")
    foreach(s ${sources})
      if(s IN_LIST firsts)
        file(CONFIGURE OUTPUT ${batch_${s}} CONTENT "${content_${s}}")
        list(APPEND kept ${batch_${s}} ${s})
      else()
        list(APPEND kept ${s})
      endif()
    endforeach()
    set_property(TARGET Mod${m} PROPERTY SOURCES ${kept})
    set_source_files_properties(${members} TARGET_DIRECTORY Mod${m} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
endfunction()

# The library modules' C++ sources share precompiled standard headers (ZAMTA_LIBRARY_PCH; the
# test command turns it on for its builds made once from a clean tree). Only standard headers and,
# for the modules that use Qt, Qt's: a precompiled header cannot let a module use a header of a
# module it does not depend on, and a source that forgets an include of those still fails in the
# developer's builds, which have none. (The kernel's most included headers add little: 2,000 lines
# to the standard headers' 108,000.)
# A precompiled header serves only compiles with the flags it was made with: the modules are grouped
# by their definitions, options, visibility and the usage requirements of what they link, and each
# group's header is made by a small object library of its own with the same ones. A source (or a
# batch member) that defines, undefines or sets a pragma before its last include compiles without
# it, since the header would come before that line. ccache caches such compiles only when told to
# trust the header (zamta_pch_launcher).
option(ZAMTA_LIBRARY_PCH "Precompiled standard headers for the library modules" OFF)
set(ZAMTA_LIBRARY_PCH_HEADERS
    <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <list> <map> <memory> <mutex> <new> <optional> <set> <string> <string_view> <type_traits>
    <unordered_map> <utility> <vector>)
# And the Qt headers most included, for the modules that use that Qt library (the platform layer's).
set(ZAMTA_LIBRARY_PCH_QT_CORE_LIB <QPointer> <QSettings> <QString>)
set(ZAMTA_LIBRARY_PCH_QT_GUI_LIB <QIcon> <QKeyEvent> <QMouseEvent> <QPainter>)
set(ZAMTA_LIBRARY_PCH_QT_WIDGETS_LIB <QApplication> <QLabel> <QPushButton> <QVBoxLayout> <QWidget>)

# The compiler launcher for targets that use a precompiled header (empty without ccache).
function(zamta_pch_launcher out)
  set(launcher "")
  if(CCACHE_PROGRAM)
    find_program(ZAMTA_ENV_PROGRAM env REQUIRED)
    set(launcher ${ZAMTA_ENV_PROGRAM} CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
  endif()
  set(${out} ${launcher} PARENT_SCOPE)
endfunction()

# Whether the file defines, undefines or sets a pragma (other than once) before its last include.
function(zamta_macro_before_include file out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT EXISTS ${file})
    return()
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*(define|undef|pragma|include)")
  set(seen FALSE)
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include")
      if(seen)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    elseif(NOT line MATCHES "^[ \t]*#[ \t]*pragma[ \t]+once")
      set(seen TRUE)
    endif()
  endforeach()
endfunction()

# The values of the usage-requirement properties named (INTERFACE_COMPILE_OPTIONS, ...) that the
# target's link closure (its link libraries, theirs, and so on) adds, sorted, each once.
function(zamta_usage_requirements target out)
  set(seen "")
  set(found "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  while(pending)
    list(POP_FRONT pending item)
    if(NOT item OR item MATCHES "^\\$<" OR item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    foreach(property ${ARGN})
      get_target_property(values ${item} ${property})
      if(values)
        list(APPEND found ${values})
      endif()
    endforeach()
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(zamta_library_precompiled_headers)
  # GCC's header (70 MB) costs about a second to load, which most library sources do not win back:
  # clang only.
  if(NOT ZAMTA_LIBRARY_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  zamta_pch_launcher(launcher)
  set(main ${CMAKE_BINARY_DIR}/ZamtaLibraryPch.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "// The precompiled header's own source.\n")
  set(headers "")
  foreach(h ${ZAMTA_LIBRARY_PCH_HEADERS})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  get_property(modules GLOBAL PROPERTY ZAMTA_OBJECT_MODULES)
  set(groups "")
  foreach(m ${modules})
    set(t Mod${m})
    set(key "")
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
                     POSITION_INDEPENDENT_CODE AUTOMOC)
      get_target_property(value ${t} ${property})
      list(APPEND key "${property}=${value}")
    endforeach()
    zamta_usage_requirements(${t} usage INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
    string(JOIN "|" key ${key} ${usage})
    list(FIND groups "${key}" index)
    if(index EQUAL -1)
      list(LENGTH groups index)
      list(APPEND groups "${key}")
      set(donor ZamtaLibraryPch${index})
      add_library(${donor} OBJECT ${main})
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
                       POSITION_INDEPENDENT_CODE INCLUDE_DIRECTORIES)
        get_target_property(value ${t} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
          set_property(TARGET ${donor} PROPERTY ${property} "${value}")
        endif()
      endforeach()
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        target_link_libraries(${donor} PRIVATE ${libs})
      endif()
      set_property(TARGET ${donor} PROPERTY AUTOMOC OFF)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${donor} PRIVATE -Xclang -fno-pch-timestamp)
      endif()
      set(qt_headers "")
      foreach(library QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB)
        if(library IN_LIST usage)
          foreach(h ${ZAMTA_LIBRARY_PCH_${library}})
            list(APPEND qt_headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
          endforeach()
        endif()
      endforeach()
      target_precompile_headers(${donor} PRIVATE ${headers} ${qt_headers})
      if(launcher)
        set_property(TARGET ${donor} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
      endif()
    endif()
    target_precompile_headers(${t} REUSE_FROM ZamtaLibraryPch${index})
    if(launcher)
      set_property(TARGET ${t} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(s ${sources})
      if(s MATCHES "^\\$<")
        continue()
      elseif(NOT s MATCHES "\\.cpp$")
        # The header is made for C++ only.
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        continue()
      endif()
      set(absolute ${s})
      if(NOT IS_ABSOLUTE ${s})
        set(absolute ${source_dir}/${s})
      endif()
      set(files ${absolute})
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${absolute} NORMALIZE generated)
      if(generated AND EXISTS ${absolute})
        # A batch: its members.
        file(STRINGS ${absolute} members REGEX "^#include \"")
        set(files "")
        foreach(member ${members})
          string(REGEX REPLACE "^#include \"(.*)\"$" "${CMAKE_SOURCE_DIR}/\\1" member "${member}")
          list(APPEND files ${member})
        endforeach()
      endif()
      foreach(f ${files})
        zamta_macro_before_include(${f} early)
        if(early)
          set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# The fuzz targets' sources share the library modules' precompiled standard headers where
# ZAMTA_LIBRARY_PCH is on (the test command's sanitizer build makes them): grouped as the modules
# are, by their definitions, options and the usage requirements of what they link, each group's
# header made by a small object library of its own with the same ones (position-independent as an
# executable's code). A source that defines, undefines or sets a pragma before one of its includes
# compiles without it. Call after the targets' links are complete (zamta_link_station_closures).
function(zamta_fuzz_precompiled_headers)
  get_property(targets GLOBAL PROPERTY ZAMTA_FUZZ_TARGETS)
  if(NOT targets OR NOT ZAMTA_LIBRARY_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  zamta_pch_launcher(launcher)
  set(main ${CMAKE_BINARY_DIR}/ZamtaLibraryPch.cpp)
  set(headers "")
  foreach(h ${ZAMTA_LIBRARY_PCH_HEADERS})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  set(groups "")
  foreach(t ${targets})
    set(key "")
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS)
      get_target_property(value ${t} ${property})
      list(APPEND key "${property}=${value}")
    endforeach()
    zamta_usage_requirements(${t} usage INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
    string(JOIN "|" key ${key} ${usage})
    list(FIND groups "${key}" index)
    if(index EQUAL -1)
      list(LENGTH groups index)
      list(APPEND groups "${key}")
      set(donor ZamtaFuzzPch${index})
      add_library(${donor} OBJECT ${main})
      set_property(TARGET ${donor} PROPERTY POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${donor} PRIVATE -fPIE)
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS)
        get_target_property(value ${t} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
          set_property(TARGET ${donor} APPEND PROPERTY ${property} "${value}")
        endif()
      endforeach()
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        target_link_libraries(${donor} PRIVATE ${libs})
      endif()
      target_compile_options(${donor} PRIVATE -Xclang -fno-pch-timestamp)
      target_precompile_headers(${donor} PRIVATE ${headers})
      if(launcher)
        set_property(TARGET ${donor} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
      endif()
    endif()
    target_precompile_headers(${t} REUSE_FROM ZamtaFuzzPch${index})
    if(launcher)
      set_property(TARGET ${t} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(src ${sources})
      if(src MATCHES "^\\$<")
        continue()
      endif()
      set(absolute ${src})
      if(NOT IS_ABSOLUTE ${src})
        set(absolute ${source_dir}/${src})
      endif()
      zamta_macro_before_include(${absolute} early)
      if(early OR NOT src MATCHES "\\.cpp$")
        set_source_files_properties(${src} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Orders each module's compiles after the code generation of the modules it depends on, whose
# generated headers its sources may include, and writes the build's module list for the layer
# check (LayerManifest.txt: each module with its generated sources and its object files). Call
# once, after every zamta_module().
function(zamta_finish_modules)
  zamta_library_batches()
  zamta_library_precompiled_headers()
  get_property(modules GLOBAL PROPERTY ZAMTA_OBJECT_MODULES)
  get_property(generating GLOBAL PROPERTY ZAMTA_GENERATING_MODULES)
  set(manifest "generated-root ${ZAMTA_GENERATED_DIR}\n")
  foreach(m ${modules})
    string(APPEND manifest "module ${m}\n")
    get_property(generated GLOBAL PROPERTY ZAMTA_GENERATED_OF_${m})
    foreach(g ${generated})
      string(APPEND manifest "generated ${g}\n")
    endforeach()
    string(APPEND manifest "object $<JOIN:$<TARGET_OBJECTS:Mod${m}>,\nobject >\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/LayerManifest.txt CONTENT "${manifest}")
  # A module's headers may include the generated headers of the modules they depend on in turn, so
  # the order follows every module a module reaches, header-only ones included.
  foreach(m ${modules})
    zamta_reached_modules(${m} reached)
    foreach(d ${reached})
      if(d IN_LIST generating AND NOT d STREQUAL m)
        add_dependencies(Mod${m} Mod${d})
      endif()
    endforeach()
  endforeach()
endfunction()

# The modules that module m reaches through its dependencies, remembered per module.
function(zamta_reached_modules m out)
  get_property(known GLOBAL PROPERTY ZAMTA_REACHED_OF_${m} SET)
  if(NOT known)
    set(reached "")
    get_property(queue GLOBAL PROPERTY ZAMTA_CLOSURE_DEPENDS_OF_${m})
    while(queue)
      list(POP_FRONT queue d)
      if(NOT d IN_LIST reached)
        list(APPEND reached ${d})
        get_property(more GLOBAL PROPERTY ZAMTA_CLOSURE_DEPENDS_OF_${d})
        list(APPEND queue ${more})
      endif()
    endwhile()
    set_property(GLOBAL PROPERTY ZAMTA_REACHED_OF_${m} "${reached}")
  endif()
  get_property(result GLOBAL PROPERTY ZAMTA_REACHED_OF_${m})
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The test programs' sources share precompiled headers: GoogleTest and the standard headers most of
# them include. A precompiled header serves only compiles with the options it was made with, so the
# programs are grouped by the options their libraries add, and each group's header is made by a
# small program of its own with the same ones and GoogleTest's definitions (other libraries'
# definitions do not reach these headers; -Winvalid-pch would tell). ccache caches compiles with a
# precompiled header only when told to trust it (zamta_pch_launcher; with clang, when the header has
# no time stamp).
# The undefined-behaviour checks the test programs' own sources go without in the sanitizer build:
# those on pointers (null, alignment, pointer overflow), which the address sanitizer covers for a
# test's code, a bad pointer faulting or reading outside its object either way. Their arithmetic,
# conversion and dynamic-type checks stay. The pointer checks cost about a fifth of a test object's
# compile; the libraries keep them.
set(ZAMTA_TEST_SOURCE_UNCHECKED -fno-sanitize=null -fno-sanitize=nonnull-attribute
    -fno-sanitize=returns-nonnull-attribute -fno-sanitize=alignment -fno-sanitize=pointer-overflow)

function(zamta_test_precompiled_headers test_targets)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    return()
  endif()
  zamta_pch_launcher(launcher)
  set(main ${CMAKE_BINARY_DIR}/ZamtaTestPch.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
  set(groups "")
  foreach(t ${test_targets})
    zamta_usage_requirements(${t} options INTERFACE_COMPILE_OPTIONS)
    string(JOIN " " key "options:" ${options})
    list(FIND groups "${key}" index)
    if(index EQUAL -1)
      list(LENGTH groups index)
      list(APPEND groups "${key}")
      set(donor ZamtaTestPch${index})
      add_executable(${donor} ${main})
      target_compile_definitions(${donor} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_DEFINITIONS>)
      target_compile_options(${donor} PRIVATE ${options})
      target_compile_options(${donor} PRIVATE $<$<CONFIG:Asan,Tsan>:-O0>
                             $<$<AND:$<CONFIG:Asan>,$<CXX_COMPILER_ID:Clang>>:-fno-sanitize=fuzzer-no-link>
                             "$<$<CONFIG:Asan>:${ZAMTA_TEST_SOURCE_UNCHECKED}>")
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${donor} PRIVATE -Xclang -fno-pch-timestamp)
      endif()
      target_include_directories(${donor} PRIVATE ${CMAKE_SOURCE_DIR}/TestSupport)
      target_precompile_headers(${donor} PRIVATE
        <ZamtaTestDataDir.h> <gtest/gtest.h> <algorithm> <cmath> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
        <functional> <map> <memory> <random> <set> <sstream> <string> <thread> <vector>)
      if(launcher)
        set_property(TARGET ${donor} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
      endif()
    endif()
    target_precompile_headers(${t} REUSE_FROM ZamtaTestPch${index})
    if(launcher)
      set_property(TARGET ${t} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
    endif()
  endforeach()
endfunction()

# In the sanitizer builds, where every test program is built once and not edited, a test program's
# sources compile in batches of up to ZAMTA_TEST_BATCH_SIZE: one source of the build tree that
# includes them, named relative to the checkout (so that the compiler cache serves every clone).
# Most of a test source's compile is the headers and templates it shares with its neighbours; a
# batch pays for them once. tools/test_batches.py chooses the batches: sources whose file-scope
# names or macros would meet stay apart. It reads the sources, so editing one configures again.
set(ZAMTA_TEST_BATCH_SIZE 8 CACHE STRING "Test sources per batch in the sanitizer builds (1: none)")
function(zamta_test_batches test_targets)
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Asan|Tsan)$" OR ZAMTA_TEST_BATCH_SIZE LESS 2)
    return()
  endif()
  zamta_write_batches(${CMAKE_BINARY_DIR}/test-batches "" "${test_targets}" ${ZAMTA_TEST_BATCH_SIZE} batches)
  if(batches_COUNT EQUAL 0)
    return()
  endif()
  math(EXPR last "${batches_COUNT} - 1")
  foreach(i RANGE ${last})
    set(t ${batches_${i}_KEY})
    target_sources(${t} PRIVATE ${batches_${i}_SOURCE})
    set_source_files_properties(${batches_${i}_MEMBERS} TARGET_DIRECTORY ${t} PROPERTIES HEADER_FILE_ONLY ON)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR})
    # A fixture in an anonymous namespace is one of the batch's included files, not its main file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()

function(zamta_finish_tests)
  if(NOT ZAMTA_BUILD_TESTS)
    return()
  endif()
  set(asan "allow_user_segv_handler=1:handle_segv=0")
  set(lsan "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/TestSupport/lsan.supp:print_suppressions=0")
  set(common "UBSAN_OPTIONS=print_stacktrace=1;CI=true")
  # The thread sanitizer: the fault handler is ours, as above; any report fails the program at its
  # end; a death test forks a process whose other threads are gone, which the test expects. The
  # fault handler runs the exception filter, which logs (and so allocates) in the handler by design:
  # the sanitizer's reports of calls unsafe in a signal handler are off.
  set(tsan "TSAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:report_signal_unsafe=0:second_deadlock_stack=1:die_after_fork=0:suppressions=${CMAKE_SOURCE_DIR}/TestSupport/tsan.supp:print_suppressions=0")
  get_property(test_targets GLOBAL PROPERTY ZAMTA_TEST_TARGETS)
  foreach(t ${test_targets})
    get_target_property(leaks ${t} ZAMTA_TESTS_LEAK)
    if(CMAKE_BUILD_TYPE STREQUAL "Tsan" AND t IN_LIST ZAMTA_TSAN_FOREIGN_THREADS)
      set(env "${tsan}:ignore_noninstrumented_modules=1;${common}")
    elseif(CMAKE_BUILD_TYPE STREQUAL "Tsan")
      set(env "${tsan};${common}")
    elseif(leaks)
      set(env "ASAN_OPTIONS=${asan}:detect_leaks=0;${common}")
    else()
      set(env "ASAN_OPTIONS=${asan}:detect_leaks=1;${lsan};${common}")
    endif()
    # The test programs' own sources build unoptimised in the sanitizer builds: the checks are the
    # same, and optimising GoogleTest's expansions under both sanitizers cost three times as much.
    target_compile_options(${t} PRIVATE $<$<CONFIG:Asan,Tsan>:-O0>)
    # Nor do they carry the fuzzers' coverage, which only the libraries need.
    target_compile_options(${t} PRIVATE $<$<AND:$<CONFIG:Asan>,$<CXX_COMPILER_ID:Clang>>:-fno-sanitize=fuzzer-no-link>)
    # Nor the pointer checks the address sanitizer covers for them (ZAMTA_TEST_SOURCE_UNCHECKED).
    target_compile_options(${t} PRIVATE "$<$<CONFIG:Asan>:${ZAMTA_TEST_SOURCE_UNCHECKED}>")
    if(CMAKE_BUILD_TYPE MATCHES "^(Asan|Tsan)$")
      # The program runs its cases in one process (a process per case cost more than most cases):
      # its test files each case's verdict, and each case is a CTest test of its own that reports
      # that verdict, so that a skipped case counts as skipped. The program's test fails by itself
      # only for what no case shows: a crash, a sanitizer report, leaks at exit.
      set(verdicts ${CMAKE_BINARY_DIR}/test-verdicts/${t})
      add_test(NAME ${t} COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/run_test_cases.py
               $<TARGET_FILE:${t}> ${verdicts})
      set_tests_properties(${t} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 1200 FIXTURES_SETUP ${t})
      set(cases_file ${CMAKE_BINARY_DIR}/test-verdicts/${t}_cases.cmake)
      file(GENERATE OUTPUT ${cases_file} CONTENT
"include([==[${CMAKE_SOURCE_DIR}/cmake/ZamtaCaseTests.cmake]==])
zamta_add_case_tests([==[${t}]==] [==[$<TARGET_FILE:${t}>]==] [==[${verdicts}]==] [==[${CMAKE_COMMAND}]==]
                     [==[${CMAKE_SOURCE_DIR}/tools/case_verdict.sh]==])
")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cases_file})
    else()
      # The cases of ZAMTA_PLAIN_TESTS are labelled "plain".
      set(labels "")
      if(t IN_LIST ZAMTA_PLAIN_TESTS)
        set(labels LABELS plain)
      endif()
      gtest_discover_tests(${t}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
          ${labels}
          ENVIRONMENT "${env}"
          SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
          TIMEOUT 300)
    endif()
  endforeach()
  zamta_test_batches("${test_targets}")
  zamta_test_precompiled_headers("${test_targets}")
  # What `tools/zamta check Tsan` builds (the build preset tsan): those programs and what they link.
  if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
    add_custom_target(TsanTests DEPENDS ${test_targets})
  endif()
  # What the preset plain builds: the plain-build test programs and what they link.
  add_custom_target(PlainCheck DEPENDS ${ZAMTA_PLAIN_TESTS})
endfunction()
