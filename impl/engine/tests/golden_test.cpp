// Golden expansion files: every golden/**/NAME.rs is run through what
// faultry-expand does and compared byte for byte with NAME.expanded, and with
// NAME.spans (the `--spans` output) when that file exists.
//
// - Flags for a case go on the first line of NAME.rs, e.g.
//   `// faultry-expand: --no-provide --input`.
// - A file that does not lex expects `error: L:C: message` as its output.
// - FAULTRY_REGENERATE=1 writes the outputs instead of comparing them. To start a
//   `.spans` file, create it empty and regenerate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cli/expand_file.hpp"

namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  std::string name;  // the path below golden/, without `.rs`, as a test name
  fs::path source;
};

// Shown by gtest for a failing case.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.source.generic_string(); }

// The cases the build found (paths below golden/), in order.
const char* const kCompiledCases[] = {
#include "golden_cases.inc"
    nullptr,
};

std::string test_name(std::string relative) {
  relative.resize(relative.size() - 3);  // `.rs`
  std::replace_if(relative.begin(), relative.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return relative;
}

std::vector<GoldenCase> compiled_cases() {
  std::vector<GoldenCase> cases;
  for (const char* const* c = kCompiledCases; *c != nullptr; ++c)
    cases.push_back(GoldenCase{test_name(*c), fs::path(FAULTRY_GOLDEN_DIR) / *c});
  return cases;
}

std::vector<std::string> cases_on_disk() {
  std::vector<std::string> found;
  const fs::path root = FAULTRY_GOLDEN_DIR;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".rs")
      found.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool regenerating() {
  const char* v = std::getenv("FAULTRY_REGENERATE");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

faultry::cli::ExpandFileOptions options_of(const std::string& source) {
  faultry::cli::ExpandFileOptions options;
  const std::string marker = "// faultry-expand:";
  const std::string first_line = source.substr(0, source.find('\n'));
  if (first_line.compare(0, marker.size(), marker) == 0) {
    if (first_line.find("--no-provide") != std::string::npos) options.provide = false;
    if (first_line.find("--input") != std::string::npos) options.input = true;
  }
  return options;
}

std::string expand(const std::string& source, faultry::cli::ExpandFileOptions options) {
  std::string out, error;
  if (!faultry::cli::expand_file(source, options, out, error)) return "error: " + error + "\n";
  return out;
}

void check(const fs::path& expected_path, const std::string& actual) {
  if (regenerating()) {
    std::ofstream(expected_path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(expected_path)) << expected_path << " is missing; run with FAULTRY_REGENERATE=1";
  EXPECT_EQ(read_file(expected_path), actual) << "in " << expected_path;
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, Expands) {
  const GoldenCase& c = GetParam();
  const std::string source = read_file(c.source);
  faultry::cli::ExpandFileOptions options = options_of(source);
  check(fs::path(c.source).replace_extension(".expanded"), expand(source, options));
  const fs::path spans = fs::path(c.source).replace_extension(".spans");
  if (fs::exists(spans)) {
    options.spans = true;
    check(spans, expand(source, options));
  }
}

// A golden file added or removed since the last build is not yet a test.
TEST(GoldenList, MatchesTheDirectory) {
  std::vector<std::string> compiled;
  for (const char* const* c = kCompiledCases; *c != nullptr; ++c) compiled.emplace_back(*c);
  EXPECT_EQ(cases_on_disk(), compiled) << "golden files changed since the last build: rebuild the tests";
}

INSTANTIATE_TEST_SUITE_P(Files, Golden, testing::ValuesIn(compiled_cases()),
                         [](const testing::TestParamInfo<GoldenCase>& p) { return p.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
