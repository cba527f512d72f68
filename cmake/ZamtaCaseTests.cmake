# Read by CTest in the sanitizer build (a test include file): registers one test per GoogleTest
# case of a program whose cases run together in the program's own test. Each case's test depends
# on that run (a fixture) and reports the verdict the run filed. The case list is kept beside the
# verdicts and read again only when the program is newer.
function(zamta_add_case_tests program_test program verdicts cmake verdict_script)
  set(list_file "${verdicts}.cases")
  if(NOT EXISTS "${program}")
    add_test("${program_test}_NOT_BUILT" "${program}")
    return()
  endif()
  if(NOT EXISTS "${list_file}" OR "${program}" IS_NEWER_THAN "${list_file}")
    execute_process(
      COMMAND "${cmake}" -E env "ASAN_OPTIONS=allow_user_segv_handler=1:handle_segv=0:detect_leaks=0"
              "${program}" --gtest_list_tests
      OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
    if(NOT status EQUAL 0)
      add_test("${program_test}_NOT_LISTED" "${cmake}" -E echo "listing the cases failed: ${status} ${errors}")
      set_tests_properties("${program_test}_NOT_LISTED" PROPERTIES WILL_FAIL TRUE)
      return()
    endif()
    # Comments ("# GetParam() = ...") may hold list separators and brackets: drop them first.
    string(REGEX REPLACE "[ ]*#[^\n]*" "" listing "${listing}")
    string(REGEX REPLACE "[][;]" "_" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(cases "")
    set(suite "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ ]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
        set(name "${suite}.${CMAKE_MATCH_1}")
        if(NOT name MATCHES "DISABLED_")
          string(APPEND cases "${name}\n")
        endif()
      endif()
    endforeach()
    file(WRITE "${list_file}" "${cases}")
  endif()
  file(STRINGS "${list_file}" cases)
  foreach(name IN LISTS cases)
    string(REPLACE "/" "~" file_name "${name}")
    add_test("${name}" /bin/sh "${verdict_script}" "${verdicts}/${file_name}" "${name}" "${program_test}")
    set_tests_properties("${name}" PROPERTIES
      FIXTURES_REQUIRED "${program_test}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
      TIMEOUT 60)
  endforeach()
endfunction()
