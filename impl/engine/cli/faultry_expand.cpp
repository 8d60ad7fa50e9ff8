// faultry-expand: prints what `#[derive(Error)]` generates for Rust source files.
// The options and exit statuses are in kHelp below; what is expanded and the
// output format are described in expand_file.hpp.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/expand_file.hpp"

#ifndef S_ISDIR  // MSVC
// The file type is a code within the S_IFMT bits, not one flag per type, so the masked value is
// compared whole. On Linux a directory is 0040000 and a block device 0060000: testing the
// directory bit alone would accept both.
#define S_ISDIR(mode) (((mode) & S_IFMT) == S_IFDIR)
#endif

#ifndef FAULTRY_VERSION
// A build that defines this must give a quoted string literal, since it is printed through `%s`.
#define FAULTRY_VERSION "unknown"
#endif

namespace {

// Ends with a newline, which usage_error relies on to start its `Try` hint on a line of its own.
constexpr const char* kUsage =
    "usage: faultry-expand [OPTIONS] FILE.rs...\n"
    "       faultry-expand [OPTIONS] -      (the source on standard input)\n";

constexpr const char* kHelp =
    "Prints what #[derive(Error)] generates for Rust source files: every struct,\n"
    "enum and union that derives faultry's Error, wherever it is (modules, function\n"
    "bodies, impl blocks, under cfg_attr, inside a macro call's input), each\n"
    "expansion after a `// ---- Name` line, one impl per paragraph. Every cfg_attr\n"
    "is taken as if its predicate held. Which derive is faultry's follows the\n"
    "file's `use` items (`use faultry::Error as Fail;`, `use other::Error;`).\n"
    "With several files, each one's expansions follow a `// ==== FILE` line.\n"
    "\n"
    "On standard error, a note says why a derive named Error is not expanded (it\n"
    "is another crate's), or is although the file cannot tell, and why a derive\n"
    "cannot be expanded (in a macro_rules! body, for instance). Each compile error\n"
    "that an expansion holds is shown as FILE:LINE:COLUMN: error: MESSAGE.\n"
    "\n"
    "Options:\n"
    "  -              read a source from standard input\n"
    "  --tokens       each impl on one line, in the exact token form (tokens\n"
    "                 separated by spaces), as the golden tests compare it\n"
    "  --plain        the built-in layout, even where rustfmt is available\n"
    "  --spans        after each impl, every output token with the source range its\n"
    "                 span points at, `call_site(...)` for the derive's path\n"
    "                 (implies --tokens)\n"
    "  --input        also show each item's derive input, as the compiler hands it\n"
    "                 to the derive\n"
    "  --no-provide   no `provide` methods, as on a stable compiler (by default the\n"
    "                 output is what a nightly compiler gets)\n"
    "  -h, --help     this help\n"
    "  -V, --version  the version\n"
    "  --             ends the options: the arguments after it are files\n"
    "\n"
    "Layout: each expansion goes through `rustfmt --edition 2021` when rustfmt is\n"
    "on the PATH ($RUSTFMT names another program); otherwise, and for an expansion\n"
    "rustfmt fails on, the built-in layout is used.\n"
    "\n"
    "Exit status:\n"
    "  0  every derive found was expanded (also when there was none)\n"
    "  1  the derive reported an error: an expansion holds a compile_error!\n"
    "  2  a usage error, an input that cannot be read, or a source that does not lex\n"
    "     (the other files are expanded all the same)\n"
    "  Of several files, the highest status counts.\n";

// Returns the exit status so that run can report and leave in one statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "faultry-expand: %s\n%sTry `faultry-expand --help`.\n", message.c_str(), kUsage);
  return 2;
}

// Reads all of `file`; false on a read error.
bool read_all(std::FILE* file, std::string& out) {
  char buf[65536];
  // A short read does not end the loop, only a read of zero bytes does. That happens at the end of
  // the input and on an error alike, so ferror tells them apart afterwards. Bytes read before an
  // error stay in `out`.
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
  return std::ferror(file) == 0;
}

// The source named on the command line, or a message saying why it cannot be read.
bool read_source(const char* path, std::string& source, std::string& error) {
  // `-` means standard input even after `--`; a file of that name has to be given as `./-`.
  if (std::strcmp(path, "-") == 0) {
    if (read_all(stdin, source)) return true;
    error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::stat(path, &st) != 0) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  // On POSIX systems fopen can succeed on a directory opened for reading and fail only at the
  // first read, so directories are turned away here with a clearer message.
  if (S_ISDIR(st.st_mode)) {
    error = std::string("cannot read ") + path + ": it is a directory; give a Rust source file";
    return false;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = read_all(file, source);
  // Saved before fclose, which may change errno, so that the message tells why the read failed.
  const int read_errno = errno;
  std::fclose(file);
  if (!ok) error = std::string("cannot read ") + path + ": " + std::strerror(read_errno);
  return ok;
}

// Expands one file: its expansions on standard output (after a `// ==== FILE`
// line when `named`), then its notes and errors on standard error. Returns the
// exit status for this file alone.
int expand_one(const char* path, const faultry::cli::ExpandFileOptions& options, bool named, bool& printed) {
  const char* shown = std::strcmp(path, "-") == 0 ? "<stdin>" : path;
  std::string source;
  std::string error;
  if (!read_source(path, source, error)) {
    std::fprintf(stderr, "faultry-expand: %s\n", error.c_str());
    return 2;
  }
  faultry::cli::ExpandFileReport report;
  if (!faultry::cli::expand_file(source, options, report)) {
    std::fprintf(stderr, "%s:%s\n", shown, report.error.c_str());
    return 2;
  }
  // Reached only once the source has been read and lexed, so a file that fails leaves no header.
  // One without any derive still gets its header.
  if (named) {
    std::printf("%s// ==== %s\n", printed ? "\n" : "", shown);
    printed = true;
  }
  std::fwrite(report.out.data(), 1, report.out.size(), stdout);
  printed = printed || !report.out.empty();
  // What it printed comes first on a terminal that shows both streams.
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "faultry-expand: cannot write the output: %s\n", std::strerror(errno));
    return 2;
  }
  for (const faultry::cli::Note& note : report.notes)
    std::fprintf(stderr, "%s:%u:%u: %s: %s\n", shown, static_cast<unsigned>(note.line),
                 static_cast<unsigned>(note.column), note.error ? "error" : "note", note.message.c_str());
  // Notes alone leave the status at 0; only a compile error inside an expansion makes it 1.
  return report.with_errors > 0 ? 1 : 0;
}

int run(int argc, char** argv) {
  faultry::cli::ExpandFileOptions options;
  // The command line starts from rustfmt, while the struct itself defaults to the token form.
  options.layout = faultry::cli::Layout::Rustfmt;
  // An empty RUSTFMT counts as unset, which keeps the default program name.
  if (const char* rustfmt = std::getenv("RUSTFMT"); rustfmt != nullptr && *rustfmt != '\0') options.rustfmt = rustfmt;
  std::vector<const char*> paths;
  bool stdin_named = false;
  bool options_done = false;
  // All arguments are parsed before a file is opened, so a usage error anywhere on the line stops
  // the run with no expansion printed.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The length test keeps a lone `-` and an empty argument out of the options: `-` has size 1
    // and goes to the paths, `--` has size 2 and is an option. After `--` everything is a path.
    const bool option = !options_done && arg.size() > 1 && arg[0] == '-';
    if (!option) {
      if (arg == "-") {
        // Standard input can be read to its end only once, so a second `-` would have nothing left
        // to expand.
        if (stdin_named) return usage_error("`-` (standard input) given twice");
        stdin_named = true;
      }
      // Keeps the argv pointer, not one into `arg`, which is destroyed at the end of each round.
      paths.push_back(argv[i]);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--tokens") {
      // Of several layout options, the last one wins.
      options.layout = faultry::cli::Layout::Tokens;
    } else if (arg == "--plain") {
      options.layout = faultry::cli::Layout::Plain;
    } else if (arg == "--spans") {
      options.spans = true;
    } else if (arg == "--no-provide") {
      options.provide = false;
    } else if (arg == "--input") {
      options.input = true;
    } else if (arg == "--help" || arg == "-h") {
      // Acts as soon as it is reached: later arguments are not looked at, but an unknown option
      // before it has already ended the run.
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    } else if (arg == "--version" || arg == "-V") {
      std::printf("faultry-expand %s\n", FAULTRY_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 2;
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  if (paths.empty()) return usage_error("no input file (give `-` to read standard input)");

  int status = 0;
  bool printed = false;
  for (const char* path : paths) {
    const int file_status = expand_one(path, options, paths.size() > 1, printed);
    // Keeps the highest status and goes on to the next file: statuses 0, 2, 1 give 2.
    if (file_status > status) status = file_status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing may escape: an allocation failure, say, ends with a message and the
  // status of an I/O error.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "faultry-expand: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "faultry-expand: internal error\n");
  }
  // Reached only from the two handlers above, since the try block returns.
  return 2;
}
