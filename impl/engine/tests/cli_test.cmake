# Runs the faultry-expand executable: exit statuses, stderr on errors, and the
# shape of a real run's output. Called by ctest with -DCLI=<path>.
cmake_minimum_required(VERSION 3.25)
set(dir ${CMAKE_CURRENT_BINARY_DIR}/cli_test)
file(MAKE_DIRECTORY ${dir})

function(expect_run name expected_status expected_regex)
  execute_process(COMMAND ${CLI} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${name}: exit status ${status}, expected ${expected_status}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${expected_regex}")
    message(FATAL_ERROR "${name}: output does not match `${expected_regex}`\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

file(WRITE ${dir}/bad.rs "struct S {\n  a: \"unterminated,\n}\n")
expect_run("lexer error" 2 "bad\\.rs:2:6: unterminated double quote string" ${dir}/bad.rs)

file(WRITE ${dir}/none.rs "#[derive(Debug)]\nstruct S;\nfn main() {}\n")
expect_run("nothing to expand" 0 "^$" ${dir}/none.rs)

file(WRITE ${dir}/union.rs "mod m {\n    #[derive(Error)]\n    union U { a: u8 }\n}\n")
expect_run("expansion" 0 "^// ---- U\n[^\n]*compile_error" ${dir}/union.rs)
expect_run("spans" 0 "\n  compile_error @ [0-9]+:[0-9]+-[0-9]+:[0-9]+\n" ${dir}/union.rs --spans --no-provide)

expect_run("no file" 2 "no input file")
expect_run("missing file" 2 "cannot read" ${dir}/missing.rs)
expect_run("unknown option" 2 "unknown option --bogus" ${dir}/union.rs --bogus)
expect_run("two files" 2 "more than one input file" ${dir}/union.rs ${dir}/none.rs)
