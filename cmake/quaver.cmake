# quaver_layer(NAME [DEPS target...]): a static library of every .cpp in the
# calling folder, named quaver_NAME, added to quaver_core.
set(QUAVER_LAYERS "" CACHE INTERNAL "")
function(quaver_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(quaver_${name} STATIC ${srcs} ${L_UNPARSED_ARGUMENTS})
  target_include_directories(quaver_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(quaver_${name} PUBLIC ${L_DEPS})
  target_compile_options(quaver_${name} PRIVATE ${QUAVER_FUZZ_COVERAGE})
  set(QUAVER_LAYERS ${QUAVER_LAYERS} quaver_${name} CACHE INTERNAL "")
endfunction()

# Test code is compiled for a quick build: unoptimised, line tables only.
set(QUAVER_TEST_COMPILE_OPTIONS -O0 -g1)
set(QUAVER_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h> <filesystem> <functional> <map> <memory> <string>
    <vector>)

# Every ctest test's time limit, in seconds: a test that hangs fails and the
# run goes on. The largest suite takes about 20 minutes on a loaded machine.
set(QUAVER_TEST_TIMEOUT 1800)

# quaver_test(FOLDER [LIBS target...]): one GoogleTest executable per tests/
# folder, labelled with the folder name; every test sees the private
# Firebird root.
function(quaver_test folder)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(exe ${folder}_tests)
  add_executable(${exe} ${srcs})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${exe} PRIVATE quaver_testkit ${T_LIBS} GTest::gtest_main GTest::gmock)
  # Most of a test file's compile time is reading GoogleTest's headers: every
  # test program uses the test kit's precompiled header, built once.
  target_compile_options(${exe} PRIVATE ${QUAVER_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${exe} REUSE_FROM quaver_testkit)
  add_dependencies(${exe} icu_probe)
  # ctest runs each suite in a process of its own, through env(1) so that
  # it gets the whole environment (see gtest_suites.cmake). use_tls=0: the
  # leak checker misreads the dynamic TLS that the client library's modules
  # leave behind and crashes at exit while scanning it. The engine's lock
  # directory is the build's own, so no other build or engine user waits on
  # this one's. Every test and what it starts preloads icu_probe.so (see
  # tests/support/shim/icu_probe.c).
  set(test_env FIREBIRD=${QUAVER_FBROOT} FIREBIRD_LOCK=${QUAVER_TEST_TMPDIR}/fblock QUAVER_BROWSER= QUAVER_BUILD_DIR=${CMAKE_BINARY_DIR}
      LD_PRELOAD=${CMAKE_BINARY_DIR}/tests/icu_probe.so
      QUAVER_SOURCE_DIR=${CMAKE_SOURCE_DIR} TMPDIR=${QUAVER_TEST_TMPDIR}
      LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:use_tls=0 UBSAN_OPTIONS=print_stacktrace=1)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  file(WRITE ${include_file}
    "set(EXE [==[${CMAKE_BINARY_DIR}/tests/${exe}]==])\n"
    "set(LABEL ${folder})\n"
    "set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(TEST_ENV [==[${test_env}]==])\n"
    "set(SUITE_TIMEOUT ${QUAVER_TEST_TIMEOUT})\n"
    "file(MAKE_DIRECTORY [==[${QUAVER_TEST_TMPDIR}]==])\n"
    "include([==[${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
