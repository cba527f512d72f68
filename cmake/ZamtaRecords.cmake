# Record codecs generated from schema files (tools/dasp_records.py).
#
# zamta_records(<Module> <schema.dasp> [TEST])
#   Generates <Name>.h and <Name>.cpp into ${ZAMTA_GENERATED_DIR}/<Module>/ (included as
#   "<Module>/<Name>.h"). The source is appended to ZAMTA_RECORDS in the caller's scope, for
#   zamta_module(<Module> GENERATED ${ZAMTA_RECORDS}). With TEST the codec is compiled into the
#   module's test executable instead (call it after zamta_module), which also gets the macro
#   ZAMTA_RECORDS_DIR naming the output folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(zamta_records module schema)
  cmake_parse_arguments(R "TEST" "" "" ${ARGN})
  get_filename_component(schema_path ${schema} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${schema} NAME_WE)
  set(out_dir ${ZAMTA_GENERATED_DIR}/${module})
  set(generator ${CMAKE_SOURCE_DIR}/tools/dasp_records.py)
  add_custom_command(
    OUTPUT ${out_dir}/${name}.h ${out_dir}/${name}.cpp
    COMMAND ${Python3_EXECUTABLE} ${generator} ${schema_path} --out ${out_dir} --module ${module}
    DEPENDS ${schema_path} ${generator}
    COMMENT "Generating record codec ${module}/${name}"
    VERBATIM)
  if(R_TEST)
    if(ZAMTA_BUILD_TESTS)
      target_sources(Test${module} PRIVATE ${out_dir}/${name}.cpp ${out_dir}/${name}.h)
      target_compile_definitions(Test${module} PRIVATE ZAMTA_RECORDS_DIR="${out_dir}")
    endif()
  else()
    set(ZAMTA_RECORDS ${ZAMTA_RECORDS} ${out_dir}/${name}.cpp ${out_dir}/${name}.h PARENT_SCOPE)
  endif()
endfunction()
