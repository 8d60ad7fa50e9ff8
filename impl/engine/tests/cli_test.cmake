# Runs the faultry-expand executable: options, exit statuses, stderr on errors and
# notes, standard input, the layouts, and the shape of real runs' output. Called
# by ctest with -DCLI=<path> -DCARGO_TOML=<impl/Cargo.toml> -DGOLDEN_DIR=<golden/cli>.
# FAULTRY_REGENERATE=1 rewrites golden/cli/*.plain instead of comparing.
cmake_minimum_required(VERSION 3.25)
set(dir ${CMAKE_CURRENT_BINARY_DIR}/cli_test)
file(MAKE_DIRECTORY ${dir})

# expect_command(NAME STATUS REGEX COMMAND...): the command's exit status, and a
# regex that its stdout followed by its stderr must match. After the call, `out`
# and `err` hold what it printed.
function(expect_command name expected_status expected_regex)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "${name}: exit status ${status}, expected ${expected_status}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${expected_regex}")
    message(FATAL_ERROR "${name}: output does not match `${expected_regex}`\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_run name expected_status expected_regex)
  expect_command("${name}" ${expected_status} "${expected_regex}" ${CLI} ${ARGN})
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(WRITE ${dir}/bad.rs "struct S {\n  a: \"unterminated,\n}\n")
expect_run("lexer error" 2 "bad\\.rs:2:6: unterminated double quote string" ${dir}/bad.rs)

file(WRITE ${dir}/none.rs "#[derive(Debug)]\nstruct S;\nfn main() {}\n")
expect_run("nothing to expand" 0 "^$" ${dir}/none.rs)

# The derive's own error: status 1, the expansion printed all the same, and the
# error on stderr where the compiler reports it (the union's whole declaration).
file(WRITE ${dir}/union.rs "mod m {\n    #[derive(Error)]\n    union U { a: u8 }\n}\n")
expect_run("expansion with an error" 1 "^// ---- U\n[^\n]*compile_error" ${dir}/union.rs)
if(NOT err MATCHES "^[^\n]*union\\.rs:3:5: error: union as errors are not supported\n$")
  message(FATAL_ERROR "expansion with an error: stderr\n${err}")
endif()
# One line for each derive's error, the message as text (its quotes unescaped).
file(WRITE ${dir}/messages.rs "#[derive(Debug, Error)]\nenum E {\n    A, #[error(\"a\")] B }\n\n#[derive(Error)]\n#[error(\"x\")]\nstruct S(#[from] #[from] u8);\n")
expect_run("two errors" 1 "" ${dir}/messages.rs)
if(NOT err MATCHES "^[^\n]*messages\\.rs:3:5: error: missing #\\[error\\(\"\\.\\.\\.\"\\)\\] display attribute\n[^\n]*messages\\.rs:7:18: error: duplicate #\\[from\\] attribute\n$")
  message(FATAL_ERROR "two errors: stderr\n${err}")
endif()
expect_run("spans" 1 "\n  compile_error @ [0-9]+:[0-9]+-[0-9]+:[0-9]+\n" ${dir}/union.rs --spans --no-provide)

file(WRITE ${dir}/valid.rs "#[derive(Error, Debug)]\n#[error(\"valid {0}\")]\npub struct Valid(u8);\n")
expect_run("valid expansion" 0 "^// ---- Valid\n" ${dir}/valid.rs)

# Another crate's derive named Error: not expanded, with a note (the C++ tests
# hold the cases of names).
file(WRITE ${dir}/other.rs "use thiserror::Error;\n\n#[derive(Error, Debug)]\npub struct Theirs;\n")
expect_run("another crate's Error" 0 "^[^\n]*other\\.rs:3:10: note: derive\\(Error\\) is `thiserror::Error` \\(imported at line 1\\), not faultry's derive: not expanded\n$"
           ${dir}/other.rs)

expect_run("no file" 2 "no input file" )
expect_run("missing file" 2 "cannot read .*missing\\.rs: No such file" ${dir}/missing.rs)
expect_run("directory" 2 "cannot read .*cli_test: it is a directory" ${dir})
expect_run("path through a file" 2 "cannot read .*valid\\.rs/x\\.rs: Not a directory" ${dir}/valid.rs/x.rs)
expect_run("unknown option" 2 "unknown option --bogus.*usage: faultry-expand" ${dir}/union.rs --bogus)

# Several files: each one's expansions after its name, its notes and errors on
# stderr; the worst status. One that cannot be read does not stop the others.
execute_process(COMMAND ${CLI} ${dir}/valid.rs ${dir}/none.rs - ${dir}/union.rs INPUT_FILE ${dir}/valid.rs
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "// (====|----) [^\n]*" headers "${out}")
string(REPLACE "${dir}/" "" headers "${headers}")
if(NOT status EQUAL 1
   OR NOT headers STREQUAL "// ==== valid.rs;// ---- Valid;// ==== none.rs;// ==== <stdin>;// ---- Valid;// ==== union.rs;// ---- U"
   OR NOT out MATCHES "^// ==== [^\n]*valid\\.rs\n// ---- Valid\n.*\n\n// ==== [^\n]*none\\.rs\n\n// ==== <stdin>\n// ---- "
   OR NOT err MATCHES "^[^\n]*union\\.rs:3:5: error: union as errors are not supported\n$")
  message(FATAL_ERROR "several files: status ${status}\nstdout\n${out}\nstderr\n${err}")
endif()
execute_process(COMMAND ${CLI} --tokens ${dir}/valid.rs RESULT_VARIABLE status OUTPUT_VARIABLE one)
execute_process(COMMAND ${CLI} --tokens ${dir}/missing.rs ${dir}/bad.rs ${dir}/valid.rs
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT out STREQUAL "// ==== ${dir}/valid.rs\n${one}"
   OR NOT err MATCHES "^faultry-expand: cannot read [^\n]*missing\\.rs: No such file[^\n]*\n[^\n]*bad\\.rs:2:6: unterminated")
  message(FATAL_ERROR "several files, two unreadable: status ${status}\nstdout\n${out}\nstderr\n${err}")
endif()
expect_run("stdin twice" 2 "`-` \\(standard input\\) given twice" - ${dir}/valid.rs -)
expect_run("end of options" 0 "^// ---- Valid\n" --tokens -- ${dir}/valid.rs)

# --help lists every option and the exit statuses; --version is the crate's.
expect_run("help" 0 "^usage: faultry-expand" --help)
foreach(option --tokens --plain --spans --input --no-provide -h --help -V --version "  -  " "  --  " RUSTFMT
               "Exit status:" "  0  " "  1  .*compile_error" "  2  ")
  if(NOT out MATCHES "${option}")
    message(FATAL_ERROR "--help does not mention `${option}`:\n${out}")
  endif()
endforeach()
file(STRINGS ${CARGO_TOML} version REGEX "^version = " LIMIT_COUNT 1)
string(REGEX REPLACE "^version = \"([^\"]+)\".*" "\\1" version "${version}")
string(REPLACE "." "\\." version_regex "${version}")
expect_run("version" 0 "^faultry-expand ${version_regex}\n$" --version)
expect_run("version, short" 0 "^faultry-expand ${version_regex}\n$" -V)

# `-` reads standard input, and names it in messages.
execute_process(COMMAND ${CLI} --tokens ${dir}/valid.rs OUTPUT_VARIABLE from_file)
execute_process(COMMAND ${CLI} --tokens - INPUT_FILE ${dir}/valid.rs RESULT_VARIABLE status OUTPUT_VARIABLE from_stdin)
if(NOT status EQUAL 0 OR NOT from_stdin STREQUAL from_file OR from_file STREQUAL "")
  message(FATAL_ERROR "stdin: status ${status}, output\n${from_stdin}\nexpected\n${from_file}")
endif()
execute_process(COMMAND ${CLI} - INPUT_FILE ${dir}/bad.rs RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "^<stdin>:2:6: unterminated")
  message(FATAL_ERROR "stdin, lexer error: status ${status}, stderr\n${err}")
endif()

# Where derives are found, and a note for each one that is not expanded.
# (golden/cli/finds.expanded holds the expansions.)
expect_run("finds" 0 "" --tokens ${GOLDEN_DIR}/finds.rs)
string(REGEX MATCHALL "// ---- [^\n]*" headers "${out}")
set(expected_headers "// ---- UnderCfgAttr (under cfg_attr)" "// ---- NestedCfgAttr (under cfg_attr)" "// ---- InFunction"
    "// ---- InBlock" "// ---- InMethod" "// ---- InConst" "// ---- Deep" "// ---- InMacroCall (inside wrapper!)")
if(NOT headers STREQUAL "${expected_headers}")
  message(FATAL_ERROR "finds: items\n${headers}\nexpected\n${expected_headers}")
endif()
string(REGEX MATCHALL ": note: " notes "${err}")
list(LENGTH notes count)
if(NOT count EQUAL 3
   OR NOT err MATCHES "finds\\.rs:52:9: note: derive\\(Error\\) in the body of `macro_rules! make_error`"
   OR NOT err MATCHES "finds\\.rs:58:1: note: `make_error!` is a macro_rules! macro whose body derives Error \\(line 50\\)"
   OR NOT err MATCHES "finds\\.rs:67:5: note: derive\\(Error\\) on something that is not an item")
  message(FATAL_ERROR "finds: notes\n${err}")
endif()

# The plain layout, against golden/cli/*.plain.
foreach(name layout finds)
  execute_process(COMMAND ${CLI} --plain ${GOLDEN_DIR}/${name}.rs OUTPUT_VARIABLE plain)
  if(DEFINED ENV{FAULTRY_REGENERATE} AND NOT "$ENV{FAULTRY_REGENERATE}" STREQUAL "" AND NOT "$ENV{FAULTRY_REGENERATE}" STREQUAL "0")
    file(WRITE ${GOLDEN_DIR}/${name}.plain "${plain}")
  endif()
  file(READ ${GOLDEN_DIR}/${name}.plain expected)
  if(NOT plain STREQUAL expected)
    file(WRITE ${dir}/${name}.plain "${plain}")
    message(FATAL_ERROR "--plain ${name}.rs differs from golden/cli/${name}.plain (got ${dir}/${name}.plain); "
                        "FAULTRY_REGENERATE=1 rewrites it")
  endif()
endforeach()
execute_process(COMMAND ${CLI} --plain ${GOLDEN_DIR}/layout.rs OUTPUT_VARIABLE plain)

# Without a usable rustfmt, the default layout is the plain one; a rustfmt that
# fails gets one note.
set(layout_error "layout\\.rs:29:23: error: duplicate #\\[from\\] attribute\n$")
expect_command("no rustfmt" 1 "" ${CMAKE_COMMAND} -E env RUSTFMT=${dir}/no-such-rustfmt ${CLI} ${GOLDEN_DIR}/layout.rs)
if(NOT out STREQUAL plain OR NOT err MATCHES "^[^\n]*${layout_error}")
  message(FATAL_ERROR "no rustfmt: not the plain layout, or a message:\n${out}\nstderr:\n${err}")
endif()
find_program(false_program false)
if(false_program)
  expect_command("failing rustfmt" 1 "" ${CMAKE_COMMAND} -E env RUSTFMT=${false_program} ${CLI} ${GOLDEN_DIR}/layout.rs)
  string(REGEX MATCHALL "note:" notes "${err}")
  list(LENGTH notes count)
  if(NOT out STREQUAL plain OR NOT count EQUAL 1 OR NOT err MATCHES "layout\\.rs:5:1: note: rustfmt .* failed on the expansion of `Generic`: shown in the plain layout, and so is the rest")
    message(FATAL_ERROR "failing rustfmt: not the plain layout with one note:\n${out}\nstderr:\n${err}")
  endif()
endif()

# With rustfmt (where it is installed): rustfmt's layout, an impl a paragraph.
find_program(rustfmt_program rustfmt)
if(rustfmt_program)
  execute_process(COMMAND ${rustfmt_program} --version RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
endif()
if(rustfmt_program AND status EQUAL 0)
  expect_command("rustfmt" 1 "^// ---- Generic\n#\\[allow\\(unused_qualifications\\)\\]\n#\\[automatically_derived\\]\nimpl<'a, T: \\?Sized \\+ Debug, U> std::error::Error for Generic<'a, T, U>\nwhere\n    U: Clone \\+ AsRef<\\[u8\\]>,\n.*\n\n// ---- Kinds\n.*\n    fn fmt\\(&self, __formatter: &mut ::core::fmt::Formatter\\) -> ::core::fmt::Result {\n"
                 ${CMAKE_COMMAND} -E env RUSTFMT=${rustfmt_program} ${CLI} ${GOLDEN_DIR}/layout.rs)
  if(NOT err MATCHES "^[^\n]*${layout_error}")
    message(FATAL_ERROR "rustfmt: unexpected message:\n${err}")
  endif()
else()
  message(STATUS "rustfmt is not installed: its layout is not checked")
endif()
