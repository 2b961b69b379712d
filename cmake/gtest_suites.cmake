# Run by ctest for every GoogleTest program (see quaver_test): one test per
# suite, named FOLDER/SUITE, that runs the suite's tests in one process.
# A program that cannot list its tests becomes one test that fails with
# the reason, never a run that passes without its tests.
# Expects EXE, LABEL, TEST_ENV (a list of VAR=value), WORKDIR and
# SUITE_TIMEOUT, every test's time limit.
execute_process(COMMAND /usr/bin/env ${TEST_ENV} ${EXE} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                WORKING_DIRECTORY ${WORKDIR})
if(NOT status EQUAL 0)
  add_test(${LABEL}/NOT_LISTED /bin/sh -c "printf '%s\\n' \"$1\" >&2; exit 1" sh
           "${EXE} --gtest_list_tests failed (${status}): ${errors}")
  set_tests_properties(${LABEL}/NOT_LISTED PROPERTIES LABELS ${LABEL} TIMEOUT ${SUITE_TIMEOUT})
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    add_test(${LABEL}/${suite} /usr/bin/env ${TEST_ENV} ${EXE} --gtest_filter=${suite}.*)
    set_tests_properties(${LABEL}/${suite} PROPERTIES LABELS ${LABEL} WORKING_DIRECTORY ${WORKDIR}
                                                      TIMEOUT ${SUITE_TIMEOUT})
  endif()
endforeach()
