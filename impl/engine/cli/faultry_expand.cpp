// faultry-expand FILE.rs [--spans] [--no-provide] [--input]
//
// Prints the expansion of every item in FILE.rs that derives `Error`; the format
// is described in expand_file.hpp. Exit status: 0 when the file was expanded (the
// expansion may well be compile errors), 2 on a usage, read or lexer error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/expand_file.hpp"

namespace {

constexpr const char* kUsage = "usage: faultry-expand FILE.rs [--spans] [--no-provide] [--input]\n";

int usage_error(const char* message) {
  std::fprintf(stderr, "faultry-expand: %s\n%s", message, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  faultry::cli::ExpandFileOptions options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--spans") == 0) {
      options.spans = true;
    } else if (std::strcmp(argv[i], "--no-provide") == 0) {
      options.provide = false;
    } else if (std::strcmp(argv[i], "--input") == 0) {
      options.input = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage_error((std::string("unknown option ") + argv[i]).c_str());
    } else if (path != nullptr) {
      return usage_error("more than one input file");
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) return usage_error("no input file");

  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "faultry-expand: cannot read %s\n", path);
    return 2;
  }
  const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  std::string out;
  std::string error;
  if (!faultry::cli::expand_file(source, options, out, error)) {
    std::fprintf(stderr, "%s:%s\n", path, error.c_str());
    return 2;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
