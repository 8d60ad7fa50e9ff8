# The README's faultry-expand session (the console block of its section "Seeing
# what the derive generates") is run as written and must print exactly what it
# shows:
# - `$ cat FILE` followed by the file's lines writes that file;
# - `$ faultry-expand ARGS` runs the tool in the folder of those files, and the
#   lines below it are its standard output followed by its standard error, as a
#   terminal shows them (the tool writes all of the first before the second);
# - `$ echo $?` prints the status of the tool's last run.
# Any other command fails the test, so the session holds nothing unchecked. The
# tool runs without rustfmt (RUSTFMT names a program that does not exist): what
# the session shows is the built-in layout, on every machine.
# Called by ctest with -DCLI=<faultry-expand> -DREADME=<README.md>.
cmake_minimum_required(VERSION 3.25)
set(dir ${CMAKE_CURRENT_BINARY_DIR}/readme_session)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})

file(READ ${README} text)
set(heading "\n## Seeing what the derive generates")
string(FIND "${text}" "${heading}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} has no section `${heading}`")
endif()
string(LENGTH "${heading}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${text}" ${at} -1 text)
string(FIND "${text}" "\n## " section_end)
set(fence "\n```console\n")
string(FIND "${text}" "${fence}" start)
if(start EQUAL -1 OR (NOT section_end EQUAL -1 AND start GREATER section_end))
  message(FATAL_ERROR "${README}: no ```console block in `${heading}`")
endif()
string(LENGTH "${fence}" length)
math(EXPR start "${start} + ${length}")
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "\n```\n" end)
math(EXPR end "${end} + 1")
string(SUBSTRING "${text}" 0 ${end} session)

set(status "")
set(runs 0)
while(NOT session STREQUAL "")
  if(NOT session MATCHES "^\\$ ")
    message(FATAL_ERROR "${README}: the session goes on with a line that is not a command:\n${session}")
  endif()
  string(FIND "${session}" "\n" eol)
  math(EXPR length "${eol} - 2")
  string(SUBSTRING "${session}" 2 ${length} command)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${session}" ${eol} -1 session)
  # The command's output: the lines up to the next command.
  if(session MATCHES "^\\$ ")
    set(next 0)
  else()
    string(FIND "${session}" "\n$ " next)
    if(next EQUAL -1)
      string(LENGTH "${session}" next)
    else()
      math(EXPR next "${next} + 1")
    endif()
  endif()
  string(SUBSTRING "${session}" 0 ${next} output)
  string(SUBSTRING "${session}" ${next} -1 session)

  if(command MATCHES "^cat ([A-Za-z0-9_.-]+)$")
    file(WRITE ${dir}/${CMAKE_MATCH_1} "${output}")
  elseif(command MATCHES "^faultry-expand( [A-Za-z0-9_.-]+)+$")
    string(REPLACE " " ";" args "${command}")
    list(POP_FRONT args)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env RUSTFMT=${dir}/no-such-rustfmt ${CLI} ${args}
                    WORKING_DIRECTORY ${dir} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT "${out}${err}" STREQUAL "${output}")
      file(WRITE ${dir}/got.txt "${out}${err}")
      file(WRITE ${dir}/shown.txt "${output}")
      message(FATAL_ERROR "${README}: `${command}` prints something else than the session shows "
                          "(diff ${dir}/shown.txt ${dir}/got.txt)")
    endif()
    math(EXPR runs "${runs} + 1")
  elseif(command STREQUAL "echo $?")
    if(status STREQUAL "")
      message(FATAL_ERROR "${README}: `echo $?` before any run of faultry-expand")
    endif()
    if(NOT output STREQUAL "${status}\n")
      string(STRIP "${output}" output)
      message(FATAL_ERROR "${README}: the session shows the status `${output}`, the tool's was ${status}")
    endif()
  else()
    message(FATAL_ERROR "${README}: the session's command `${command}` is not one this test runs")
  endif()
endwhile()
if(runs EQUAL 0)
  message(FATAL_ERROR "${README}: the session runs no faultry-expand")
endif()
