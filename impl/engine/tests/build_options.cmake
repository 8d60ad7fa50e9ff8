# Configures impl/ as on a machine without GoogleTest and Google Benchmark (their
# packages hidden from find_package): by default the build goes on without their
# targets and says so in one note; asking for the tests with FAULTRY_TESTS=ON
# stops; OFF is silent. Called by ctest with -DSOURCE_DIR=<impl> -DGENERATOR=...
# -DCXX=<compiler>.
cmake_minimum_required(VERSION 3.25)
set(dir ${CMAKE_CURRENT_BINARY_DIR}/build_options)

function(configure name expected_status)
  file(REMOVE_RECURSE ${dir}/${name})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir}/${name} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if((expected_status EQUAL 0 AND NOT status EQUAL 0) OR (NOT expected_status EQUAL 0 AND status EQUAL 0))
    message(FATAL_ERROR "${name}: configure exited with ${status}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()

# The default: one note naming both, and the tests that need no library.
configure(auto 0)
string(REGEX MATCHALL "[^\n]*left out[^\n]*" notes "${out}")
list(LENGTH notes count)
if(NOT count EQUAL 1 OR NOT notes MATCHES "GoogleTest" OR NOT notes MATCHES "benchmarks")
  message(FATAL_ERROR "auto: expected one note naming the GoogleTest tests and the benchmarks, got:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir}/auto -N OUTPUT_VARIABLE listed)
if(NOT listed MATCHES "cli\\.runs" OR listed MATCHES "Golden")
  message(FATAL_ERROR "auto: expected the CLI test and no GoogleTest test, ctest lists:\n${listed}")
endif()

# Asked for explicitly, a missing library is an error.
configure(tests_on 1 -DFAULTRY_TESTS=ON)
if(NOT out MATCHES "GTest")
  message(FATAL_ERROR "tests_on: the error does not name GTest:\n${out}")
endif()
configure(bench_on 1 -DFAULTRY_BENCH=ON)

# Turned off, nothing to say.
configure(off 0 -DFAULTRY_TESTS=OFF -DFAULTRY_BENCH=OFF)
if(out MATCHES "left out")
  message(FATAL_ERROR "off: unexpected note:\n${out}")
endif()
file(REMOVE_RECURSE ${dir})
