# Code that must not compile: compile_fail/static_text.cpp once per case, with
# the C++ compiler of the build, front end only. The `literal` case must
# compile; each other case must fail, and at its own line (marked `<- CASE`), so
# that a typo elsewhere in the file does not pass for the error sought. Called by
# ctest with -DCXX=<compiler> -DENGINE_DIR=<impl/engine>.
cmake_minimum_required(VERSION 3.25)
set(source ${ENGINE_DIR}/tests/compile_fail/static_text.cpp)
file(STRINGS ${source} lines)
set(failures "")
foreach(case literal local_array buffer borrowed_template made_static)
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -I${ENGINE_DIR} -DCASE_${case} ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(case STREQUAL "literal")
    if(NOT status EQUAL 0)
      string(APPEND failures "${case}: does not compile:\n${out}${err}\n")
    endif()
    continue()
  endif()
  # The line of the case's marker, and the compiler's first error.
  set(line 0)
  set(number 0)
  foreach(text IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(text MATCHES "// <- ${case}$")
      set(line ${number})
    endif()
  endforeach()
  string(REGEX MATCH "static_text\\.cpp:([0-9]+):[0-9]+: error" first_error "${err}")
  if(status EQUAL 0)
    string(APPEND failures "${case}: compiles, and must not\n")
  elseif(NOT CMAKE_MATCH_1 EQUAL line)
    string(APPEND failures "${case}: expected the first error at line ${line}, got:\n${err}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
