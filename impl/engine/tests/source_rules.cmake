# Rules of the engine's source tree that the compiler does not check. Called by
# ctest with -DENGINE_DIR=<impl/engine>.
cmake_minimum_required(VERSION 3.25)
set(failures "")

# all.cpp, the one translation unit impl/build.rs compiles with one job, reaches
# every engine source the proc-macro needs, exactly once: all but the CLI's lexer,
# the CLI and the tests. It includes the unit files (*.cc), each of which
# includes its folder's sources: a source outside its folder's unit breaks the
# map. The two units of a parallel build are what all.cpp includes.
file(GLOB_RECURSE sources RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.cpp)
list(FILTER sources EXCLUDE REGEX "^(all\\.cpp|lex\\.cpp|(cli|tests|bench)/.*)$")
set(reached "")
set(pending all.cpp)
while(pending)
  list(POP_FRONT pending unit)
  file(STRINGS ${ENGINE_DIR}/${unit} includes REGEX "^#include \"[^\"]+\.(cpp|cc)\"")
  list(TRANSFORM includes REPLACE "^#include \"([^\"]+)\".*$" "\\1")
  foreach(inc ${includes})
    if(NOT EXISTS ${ENGINE_DIR}/${inc})
      string(APPEND failures "${unit} includes ${inc}, which does not exist\n")
    elseif(inc IN_LIST reached)
      string(APPEND failures "all.cpp reaches ${inc} twice\n")
    elseif(inc MATCHES "\\.cc$")
      list(APPEND pending ${inc})
    else()
      get_filename_component(folder ${inc} DIRECTORY)
      if(folder AND NOT unit STREQUAL "${folder}/unit.cc")
        string(APPEND failures "${inc} is included by ${unit}, not by ${folder}/unit.cc\n")
      endif()
    endif()
    list(APPEND reached ${inc})
  endforeach()
endwhile()
foreach(src ${sources})
  if(NOT src IN_LIST reached)
    string(APPEND failures "all.cpp does not reach ${src}\n")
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

# The item parser's own header is private to syntax/: everything else reaches
# the parser through syntax/item.hpp.
file(GLOB_RECURSE all_files RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.cpp ${ENGINE_DIR}/*.hpp ${ENGINE_DIR}/*.cc)
list(FILTER all_files EXCLUDE REGEX "^syntax/")
foreach(f ${all_files})
  file(STRINGS ${ENGINE_DIR}/${f} bad REGEX "^[ \t]*#[ \t]*include[ \t]*\"syntax/parser\\.hpp\"")
  if(bad)
    string(APPEND failures "${f} includes syntax/parser.hpp, which only syntax/ may include\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
