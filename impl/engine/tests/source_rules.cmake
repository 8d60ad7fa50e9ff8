# Rules of the engine's source tree that the compiler does not check. Called by
# ctest with -DENGINE_DIR=<impl/engine>.
cmake_minimum_required(VERSION 3.25)
set(failures "")

# all.cpp, the one translation unit impl/build.rs compiles with one job, reaches
# every engine source the proc-macro needs, exactly once: all but the CLI (its
# lexer included), the tests and the benchmarks. It includes the unit files
# (*.cc), each of which includes its folder's sources (syntax/unit.cc through
# its two halves): a source included from another folder's unit breaks the map.
# The units of a parallel build are what all.cpp reaches (tests/build/run).
file(GLOB_RECURSE sources RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.cpp)
list(FILTER sources EXCLUDE REGEX "^(all\\.cpp|(cli|tests|bench)/.*)$")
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
      get_filename_component(unit_folder ${unit} DIRECTORY)
      if(folder AND NOT folder STREQUAL unit_folder)
        string(APPEND failures "${inc} is included by ${unit}, not by a unit file of ${folder}/\n")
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

# The derive's engine includes no C++ library header but <new> (placement new)
# and <initializer_list>, and C headers (`<name.h>`): every user compiles it,
# and <string> alone costs a unit 0.53 G instructions (callgrind, clang++ -O0),
# a unit with only those it allows 0.06 G. Its own Str, String, Vector and move
# (syntax/text.hpp, syntax/pod_vector.hpp) stand in for the standard ones; the
# <cname> forms of C headers bring the std:: overloads too. The CLI, the tests
# and the benchmarks may use anything.
file(GLOB_RECURSE engine_files RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.cpp ${ENGINE_DIR}/*.hpp ${ENGINE_DIR}/*.cc)
list(FILTER engine_files EXCLUDE REGEX "^(cli|tests|bench)/")
foreach(f ${engine_files})
  file(STRINGS ${ENGINE_DIR}/${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    if(NOT line MATCHES "<[^>]+\\.h>" AND NOT line MATCHES "<(new|initializer_list)>")
      string(APPEND failures "${f}: ${line} (a C++ library header in the engine)\n")
    endif()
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

# One downward chain of folders: a file may include the headers of its own folder
# and of those below it, never of one above. The top level (entry.*, pipeline.hpp,
# the unit files) sits between expand/ and cli/. The tests and the benchmarks may
# include anything.
set(chain syntax/ format/ model/ expand/ "" cli/)
set(chain_text "syntax/ < format/ < model/ < expand/ < the top level < cli/")
# level(FILE VAR): the place of FILE's folder in the chain, -1 for none; and the
# folder's name in VAR_name.
function(level file var)
  string(REGEX MATCH "^.*/" folder "${file}")
  list(FIND chain "${folder}" at)
  set(${var} ${at} PARENT_SCOPE)
  if(folder)
    set(${var}_name ${folder} PARENT_SCOPE)
  else()
    set(${var}_name "the top level" PARENT_SCOPE)
  endif()
endfunction()
file(GLOB_RECURSE chain_files RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.cpp ${ENGINE_DIR}/*.hpp ${ENGINE_DIR}/*.cc)
list(FILTER chain_files EXCLUDE REGEX "^(tests|bench)/")
foreach(f ${chain_files})
  level(${f} own)
  if(own EQUAL -1)
    string(APPEND failures "${f} lies outside the chain of folders (${chain_text})\n")
    continue()
  endif()
  file(STRINGS ${ENGINE_DIR}/${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  list(TRANSFORM includes REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1")
  foreach(inc ${includes})
    level(${inc} used)
    if(used EQUAL -1)
      string(APPEND failures "${f} includes ${inc}, which lies outside the chain of folders (${chain_text})\n")
    elseif(used GREATER own)
      string(APPEND failures "${f} includes ${inc}: ${used_name} is above ${own_name} in the chain ${chain_text}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
