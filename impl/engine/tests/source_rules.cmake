# Rules of the engine's source tree that the compiler does not check. Called by
# ctest with -DENGINE_DIR=<impl/engine>.
cmake_minimum_required(VERSION 3.25)
set(failures "")

# all.cpp, the one translation unit impl/build.rs compiles, includes every engine
# source the proc-macro needs: all but the CLI's lexer, the CLI and the tests.
file(GLOB_RECURSE sources RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.cpp)
list(FILTER sources EXCLUDE REGEX "^(all\\.cpp|lex\\.cpp|(cli|tests|bench)/.*)$")
file(STRINGS ${ENGINE_DIR}/all.cpp includes REGEX "^#include \"[^\"]+\"")
list(TRANSFORM includes REPLACE "^#include \"([^\"]+)\".*$" "\\1")
foreach(src ${sources})
  if(NOT src IN_LIST includes)
    string(APPEND failures "all.cpp does not include ${src}\n")
  endif()
endforeach()
foreach(inc ${includes})
  if(NOT EXISTS ${ENGINE_DIR}/${inc})
    string(APPEND failures "all.cpp includes ${inc}, which does not exist\n")
  endif()
endforeach()

# Heavy or stateful standard headers stay out of the engine (the CLI and the
# tests may use anything).
file(GLOB_RECURSE engine_files RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.cpp ${ENGINE_DIR}/*.hpp)
list(FILTER engine_files EXCLUDE REGEX "^(cli|tests|bench)/")
foreach(f ${engine_files})
  file(STRINGS ${ENGINE_DIR}/${f} bad
       REGEX "^[ \t]*#[ \t]*include[ \t]*<(iostream|regex|sstream|functional|format|chrono|filesystem|map|set)>")
  foreach(line ${bad})
    string(APPEND failures "${f}: ${line}\n")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
