# Record codecs generated from schema files (tools/dasp_records.py).
#
# zamta_records(<Module> <schema.dasp> [TARGET <target>])
#   Generates <Name>.h and <Name>.cpp from the schema (<Name>: the schema's file name), included as
#   "<Module>/<Name>.h". Without TARGET they go to ${ZAMTA_GENERATED_DIR}/<Module>/ and the source
#   is appended to ZAMTA_RECORDS in the caller's scope, for
#   zamta_module(<Module> GENERATED ${ZAMTA_RECORDS}). With TARGET they go to the calling
#   directory's build folder (records/<Module>/) and are compiled into that target (a test,
#   benchmark or fuzz program). Nothing is done for a TARGET that does not exist (tests switched
#   off).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(zamta_records module schema)
  cmake_parse_arguments(R "" "TARGET" "" ${ARGN})
  if(R_TARGET AND NOT TARGET ${R_TARGET})
    return()
  endif()
  get_filename_component(schema_path ${schema} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${schema} NAME_WE)
  if(R_TARGET)
    set(root ${CMAKE_CURRENT_BINARY_DIR}/records)
  else()
    set(root ${ZAMTA_GENERATED_DIR})
  endif()
  set(out_dir ${root}/${module})
  set(generator ${CMAKE_SOURCE_DIR}/tools/dasp_records.py)
  # Schemas whose records this one imports ("import Module/Schema.dasp ...").
  set(imported)
  file(STRINGS ${schema_path} import_lines REGEX "^import ")
  foreach(line IN LISTS import_lines)
    string(REGEX REPLACE "^import +([^ ]+).*$" "\\1" other "${line}")
    list(APPEND imported ${CMAKE_SOURCE_DIR}/Lib/${other})
  endforeach()
  add_custom_command(
    OUTPUT ${out_dir}/${name}.h ${out_dir}/${name}.cpp
    COMMAND ${Python3_EXECUTABLE} ${generator} ${schema_path} --out ${out_dir} --module ${module}
    DEPENDS ${schema_path} ${imported} ${generator}
    COMMENT "Generating record codec ${module}/${name}"
    VERBATIM)
  if(R_TARGET)
    target_sources(${R_TARGET} PRIVATE ${out_dir}/${name}.cpp ${out_dir}/${name}.h)
    target_include_directories(${R_TARGET} BEFORE PRIVATE ${root})
  else()
    set(ZAMTA_RECORDS ${ZAMTA_RECORDS} ${out_dir}/${name}.cpp ${out_dir}/${name}.h PARENT_SCOPE)
  endif()
endfunction()
