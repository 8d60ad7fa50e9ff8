# Shows that source_rules.cmake catches what it is for: on a copy of the engine's
# sources it passes, and with includes against the chain of folders added it
# fails, naming each of them. Called by ctest with -DENGINE_DIR=<impl/engine>
# -DSCRATCH=<an empty directory of the build>.
cmake_minimum_required(VERSION 3.25)

set(copy ${SCRATCH}/engine)
file(REMOVE_RECURSE ${copy})
file(COPY ${ENGINE_DIR}/ DESTINATION ${copy} PATTERN tests EXCLUDE PATTERN bench EXCLUDE)
file(COPY ${ENGINE_DIR}/tests/source_rules.cmake DESTINATION ${copy}/tests)

function(run_rules result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DENGINE_DIR=${copy} -P ${copy}/tests/source_rules.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

run_rules(rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the rules fail on an unchanged copy of the engine:\n${out}")
endif()

# FILE and the include added to it; each must be reported.
set(violations
    "format/fmt.hpp|model/ast.hpp"
    "expand/expand.hpp|entry.hpp"
    "syntax/cursor.cpp|format/scan_expr.hpp"
    "entry.cpp|cli/lex.hpp"
    "model/valid.hpp|tests/test_support.hpp")
set(expected "")  # what the rules must say of each
foreach(v ${violations})
  string(REPLACE "|" ";" v "${v}")
  list(GET v 0 file)
  list(GET v 1 inc)
  file(APPEND ${copy}/${file} "#include \"${inc}\"\n")
  list(APPEND expected "${file} includes ${inc}")
endforeach()
# C++ library headers in the engine, each to be reported as such.
foreach(h "syntax/tokens.hpp|string" "model/ast.hpp|vector" "entry.cpp|utility" "syntax/unit.cc|cstdint")
  string(REPLACE "|" ";" h "${h}")
  list(GET h 0 file)
  list(GET h 1 header)
  file(APPEND ${copy}/${file} "#include <${header}>\n")
  list(APPEND expected "${file}: #include <${header}> (a C++ library header")
endforeach()
file(APPEND ${copy}/expand/expand.cpp "  # include <atomic>\n")
list(APPEND expected "expand/expand.cpp: # include <atomic> (a C++ library header")
# Allowed, and not to be reported: downward, and within a folder; C headers,
# <new> and <initializer_list> in the engine, anything in the CLI.
file(APPEND ${copy}/syntax/cursor.hpp "#include <string.h>\n#include <new>\n#include <initializer_list>\n")
file(APPEND ${copy}/cli/lex.cpp "#include <vector>\n")
file(APPEND ${copy}/cli/layout.cpp "#include \"expand/expand.hpp\"\n")
file(APPEND ${copy}/model/ast.cpp "#include \"model/valid.hpp\"\n")

run_rules(rc out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the rules pass includes against the chain of folders")
endif()
# CMake wraps the lines of an error message.
string(REGEX REPLACE "[ \t\n]+" " " flat "${out}")
set(missed "")
foreach(e ${expected})
  string(FIND "${flat}" "${e}" at)
  if(at EQUAL -1)
    string(APPEND missed "${e}\n")
  endif()
endforeach()
if(missed)
  message(FATAL_ERROR "the rules did not report:\n${missed}Their output:\n${out}")
endif()
foreach(allowed "cli/layout.cpp includes" "model/ast.cpp includes" "syntax/cursor.hpp: " "cli/lex.cpp: ")
  string(FIND "${flat}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the rules report an allowed include (${allowed}):\n${out}")
  endif()
endforeach()
