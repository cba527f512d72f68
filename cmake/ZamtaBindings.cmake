# Script binding packages generated from binding descriptions (tools/script_bindings.py).
#
# zamta_bindings(<Module> <Pkg.bnd> [TARGET <target>])
#   Generates <Pkg>Bindings.cpp from the description (<Pkg>: the description's file name, which is
#   also its package name; a trampoline package "LuaTrampFor..." gives <Pkg>.cpp). Without TARGET
#   it goes to ${ZAMTA_GENERATED_DIR}/<Module>/ and the source is appended to ZAMTA_BINDINGS in the caller's scope, for
#   zamta_module(<Module> GENERATED ${ZAMTA_BINDINGS}). With TARGET it goes to the calling
#   directory's build folder (bindings/<Module>/) and is compiled into that target. Nothing is done
#   for a TARGET that does not exist.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(zamta_bindings module description)
  cmake_parse_arguments(B "" "TARGET" "" ${ARGN})
  if(B_TARGET AND NOT TARGET ${B_TARGET})
    return()
  endif()
  get_filename_component(desc_path ${description} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${description} NAME_WE)
  if(B_TARGET)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/bindings/${module})
  else()
    set(out_dir ${ZAMTA_GENERATED_DIR}/${module})
  endif()
  set(generator ${CMAKE_SOURCE_DIR}/tools/script_bindings.py)
  if(name MATCHES "^LuaTrampFor")
    set(output ${out_dir}/${name}.cpp)  # a trampoline package is named after its class
  else()
    set(output ${out_dir}/${name}Bindings.cpp)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${generator} ${desc_path} --out ${out_dir}
    DEPENDS ${desc_path} ${generator}
    COMMENT "Generating binding package ${module}/${name}"
    VERBATIM)
  if(B_TARGET)
    target_sources(${B_TARGET} PRIVATE ${output})
  else()
    set(ZAMTA_BINDINGS ${ZAMTA_BINDINGS} ${output} PARENT_SCOPE)
  endif()
endfunction()
