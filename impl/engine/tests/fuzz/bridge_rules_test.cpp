// The bridge's rebuild rules (bridge_rules.hpp): the checker's own cases, then
// the engine's output for every golden input and every committed regression
// input of fuzz_bridge_rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge_rules.hpp"
#include "derive_inputs.hpp"
#include "lex.hpp"

namespace faultry::fuzz {
namespace {

namespace fs = std::filesystem;

// A negative text loses its minus before it is lexed: `-0x1F` is checked as `0x1F`, while `--1`
// and `- 1` fail because no digit follows the first minus. Texts the lexer would alter fail on the
// final comparison: with a byte-order mark before `1`, the token's text is shorter than the input.
TEST(BridgeRules, LiteralFromStr) {
  struct Case {
    // Converted to a string_view up to its terminating NUL, so a row cannot hold a NUL byte.
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"("a{b}\n")", true}, {R"(r#"x"#)", true}, {"7u8", true}, {"0.1", true},     {"1e10f64", true},
      {"'c'", true},         {"b'c'", true},      {R"(b"x")", true}, {R"(c"x")", true}, {R"("x"sfx)", true},
      {"-1", true},          {"-1.5e3", true},    {"-0x1F", true},
      // Not one literal token, or not a literal at all.
      {"", false},           {" 1", false},       {"1 ", false},     {"1/**/", false},  {"1 2", false},
      {"- 1", false},        {"--1", false},      {R"(-"a")", false}, {"-'c'", false},  {"-true", false},
      {"true", false},       {"'a", false},       {"/// doc", false}, {"x", false},     {R"("open)", false},
      {"\"a\r\nb\"", false}, {"\xEF\xBB\xBF" "1", false},            {"\"\xFF\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(literal_from_str(c.text), c.ok) << c.text;
}

// Keywords count as names here; the raw flag matters only in the last check. So `self` passes
// plain and fails raw, while raw `fn` passes. A name never carries its own prefix: `r#a` fails on
// the `#`.
TEST(BridgeRules, ConstructibleIdent) {
  struct Case {
    const char* name;
    bool raw;
    bool ok;
  };
  const Case cases[] = {
      {"a", false, true},       {"_", false, true},       {"_0", false, true},     {"self", false, true},
      {"fn", true, true},       {"r_type", false, true},  {"Self", false, true},   {"crate", false, true},
      {"", false, false},       {"0a", false, false},     {"a-b", false, false},   {"r#a", false, false},
      {"$crate", false, false}, {"_", true, false},       {"crate", true, false},  {"self", true, false},
      {"Self", true, false},    {"super", true, false},   {"\xC3\xA9", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(constructible_ident(c.name, c.raw), c.ok) << c.name << " raw=" << c.raw;
}

// Engine output made by hand: lexed text, then perhaps one token changed.
struct Edit {
  const char* what;
  const char* output;  // lexed, then edited by `edit`
  // Null leaves the lexed tokens as they are. The lambdas capture nothing, which is what lets them
  // convert to a plain function pointer.
  void (*edit)(TokenStream&);
  bool reuse_ok;      // passes with IdentRule::kReuseInput
  bool construct_ok;  // passes with IdentRule::kConstructOnly
};

TEST(BridgeRules, OutputStreams) {
  // The input has a raw `self`, a non-ASCII name, a malformed string, a group
  // and a `$crate` (lexed as `$` `crate`, then made one token at span 8).
  Lexed in = lex("r#self x \xC3\xA9 \"\\q\" ( ) $ crate");
  ASSERT_FALSE(in.error);
  // The rows below write span 8 as a number to point at the input's `$crate`, so the test stops
  // here if the lexer numbers its tokens differently.
  ASSERT_EQ(in.tokens.toks[7].span, 8u);
  in.tokens.toks[7].set_text("$crate"_t);
  // The rename has to come before this: erasing `$` moves `$crate` from index 7 to index 6. The
  // token keeps span 8.
  in.tokens.toks.erase(6);
  // The two verdicts differ in two rows. Raw `self` passes by reuse alone, since it cannot be
  // constructed. `$crate` at span 1 passes by reuse, which compares text, but fails by
  // construction, which looks for a `$crate` at that same span. The flagged raw `self` fails under
  // both because the known_ident check runs before the rules part ways.
  const Edit edits[] = {
      {"as lexed", "x ( [ ] ) ; 'a", nullptr, true, true},
      {"raw self from the input", "r#self", nullptr, true, false},
      {"raw self the input lacks", "r#Self", nullptr, false, false},
      {"raw self from the input, flagged known", "r#self", [](TokenStream& t) { t.toks[0].known_ident = true; }, false, false},
      {"identifier flagged known", "x", [](TokenStream& t) { t.toks[0].known_ident = true; }, true, true},
      {"non-ASCII name from the input", "\xC3\xA9", nullptr, true, true},
      {"non-ASCII name the input lacks", "\xC3\xA8", nullptr, false, false},
      {"identifier with a hyphen", "x", [](TokenStream& t) { t.toks[0].set_text("a-b"_t); }, false, false},
      {"identifier with invalid UTF-8", "x", [](TokenStream& t) { t.toks[0].set_text("\xFF"_t); }, false, false},
      {"$crate at the input's span", "x", [](TokenStream& t) { t.toks[0].set_text("$crate"_t), t.toks[0].span = 8; }, true, true},
      {"$crate at another span", "x", [](TokenStream& t) { t.toks[0].set_text("$crate"_t), t.toks[0].span = 1; }, true, false},
      {"malformed string from the input", "\"\\q\"", nullptr, true, true},
      {"malformed string of its own", "\"\\y\"", nullptr, false, false},
      {"two tokens as one literal", "1", [](TokenStream& t) { t.toks[0].set_text("1 2"_t); }, false, false},
      {"negative literal", "1", [](TokenStream& t) { t.toks[0].set_text("-1"_t); }, true, true},
      {"delimiter as punctuation", ";", [](TokenStream& t) { t.toks[0].ch = '('; }, false, false},
      {"NUL as punctuation", ";", [](TokenStream& t) { t.toks[0].ch = '\0'; }, false, false},
      {"group left open", "( )", [](TokenStream& t) { t.toks.pop_back(); }, false, false},
      {"group closed twice", "( )", [](TokenStream& t) { t.toks.push_back(t.toks.back()); }, false, false},
      {"group closed by another delimiter", "( )", [](TokenStream& t) { t.toks[1].delim = Delim::Brace; }, false, false},
      {"span id past the input's", "x", [](TokenStream& t) { t.toks[0].span = 99; }, false, false},
      {"group span past the input's", "( )", [](TokenStream& t) { t.toks[0].span = 99; }, false, false},
      {"resolved_at past the input's", "x",
       [](TokenStream& t) { t.toks[0].resolved_elsewhere = true, t.toks[0].resolved_at = 99; }, false, false},
      {"resolved_at the call site", "x",
       [](TokenStream& t) { t.toks[0].resolved_elsewhere = true, t.toks[0].resolved_at = kCallSite; }, true, true},
  };
  for (const Edit& e : edits) {
    Lexed out = lex(e.output);
    ASSERT_FALSE(out.error) << e.what;
    // Lexed spans count from 0 again: start from the call site.
    for (Token& t : out.tokens.toks) t.span = t.open_span = kCallSite;
    // Runs after the spans are reset, so that the spans 8, 1 and 99 set by the edits are the ones
    // checked.
    if (e.edit != nullptr) e.edit(out.tokens);
    const auto reuse = bridge_violations(in.tokens, out.tokens, IdentRule::kReuseInput);
    const auto construct = bridge_violations(in.tokens, out.tokens, IdentRule::kConstructOnly);
    EXPECT_EQ(reuse.empty(), e.reuse_ok) << e.what << "\n" << describe(out.tokens, reuse);
    EXPECT_EQ(construct.empty(), e.construct_ok) << e.what << "\n" << describe(out.tokens, construct);
  }
}

// Raw keywords the compiler hands over as identifiers; it reports its own
// error for each, and the derive must add none. A bridge that made every
// identifier anew refused the engine's output for them.
TEST(BridgeRules, RawKeywordsComeBackAsTheyWent) {
  struct Case {
    const char* input;
    // True when kConstructOnly must report a violation for the same input that passes with
    // kReuseInput.
    bool constructing_bridge_refuses;
  };
  const Case cases[] = {
      {"#[error(\"{}\", r#self)] struct S { r#self: u8 }", true},
      {"#[error(\"{r#Self}\", r#Self = 1)] struct S;", true},
      {"#[error(\"x\")] struct S<r#crate> { f: r#crate }", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_expansion(c.input), "") << c.input;
    // A report under kConstructOnly also shows that the input reached the engine, because
    // check_expansion returns an empty string for text that does not lex as well.
    EXPECT_EQ(check_expansion(c.input, IdentRule::kConstructOnly).empty(), !c.constructing_bridge_refuses)
        << c.input;
  }
}

TEST(BridgeRules, MacroOutputSpellings) {
  const Lexed lexed = lex("$crate::E @(u8) (@)");
  const TokenStream ts = as_macro_output(lexed.tokens);
  // The text lexes to 12 tokens. `$` merges into `$crate` and the `@` before `(u8)` is dropped,
  // which leaves 10. The indexes below rely on this count.
  ASSERT_EQ(ts.size(), 10u) << print_tokens(ts);
  EXPECT_TRUE(ts.toks[0].is_ident("$crate"));
  EXPECT_TRUE(ts.toks[4].is_open(Delim::None));
  EXPECT_EQ(ts.toks[6].kind, TokKind::Close);
  // The closing token takes the delimiter of the group it ends, remembered on a stack, so this one
  // changes while the last `)` stays a parenthesis.
  EXPECT_EQ(ts.toks[6].delim, Delim::None);
  EXPECT_TRUE(ts.toks[7].is_open(Delim::Paren));
  // This `@` is followed by `)`, not by an opening parenthesis, so it stays punctuation.
  EXPECT_TRUE(ts.toks[8].is_punct('@'));
  EXPECT_EQ(ts.toks[9].delim, Delim::Paren);
  // Each expands within the rules too.
  EXPECT_EQ(check_expansion("#[error(\"{0}\")] struct S(@($crate::Inner), @(Backtrace));"), "");
}

TEST(BridgeRules, CompilerLikeStreams) {
  struct Case {
    const char* what;
    void (*edit)(Token&);  // applied to the `x`
    bool ok;
  };
  const Case cases[] = {
      {"as lexed", [](Token&) {}, true},
      {"raw keyword", [](Token& t) { t.set_text("self"_t), t.raw = true; }, true},
      {"$crate", [](Token& t) { t.set_text("$crate"_t); }, true},
      {"raw $crate", [](Token& t) { t.set_text("$crate"_t), t.raw = true; }, false},
      {"raw underscore", [](Token& t) { t.set_text("_"_t), t.raw = true; }, false},
      {"space in a name", [](Token& t) { t.set_text("a b"_t); }, false},
      {"non-ASCII name", [](Token& t) { t.set_text("\xC3\xA9"_t); }, false},
      {"two literals in one", [](Token& t) { t.kind = TokKind::Literal, t.set_text("1 2"_t); }, false},
      {"a literal", [](Token& t) { t.kind = TokKind::Literal, t.set_text("1"_t); }, true},
      {"a delimiter as punctuation", [](Token& t) { t.kind = TokKind::Punct, t.ch = '{'; }, false},
  };
  for (const Case& c : cases) {
    // Lexed anew for each row, since the edit changes the stream in place.
    Lexed lexed = lex("#[error(\"x\")] struct S { f: x }");
    TokenStream& ts = lexed.tokens;
    // The stream ends in `x` `}`, so the token to edit is the last but one.
    ASSERT_TRUE(ts.toks[ts.size() - 2].is_ident("x"));
    c.edit(ts.toks[ts.size() - 2]);
    EXPECT_EQ(compiler_like(ts), c.ok) << c.what;
    std::vector<uint8_t> bytes;
    encode_tokens(ts, bytes);
    // Rows with `ok` false end at the compiler_like check, which also gives an empty string. The
    // others go through the engine with and without `provide`, and empty means that both outputs
    // passed.
    EXPECT_EQ(check_decoded_expansion(bytes.data(), bytes.size()), "") << c.what;
  }
}

std::string read_file(const fs::path& path) {
  // Binary mode keeps carriage returns as stored, which matters because check_expansion skips text
  // with one inside a literal. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `extension` includes the dot, as in `.rs`; null takes every regular file. A missing directory
// gives an empty list instead of an exception, so the callers check how many files they got.
std::vector<fs::path> files_below(const fs::path& dir, const char* extension) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && (extension == nullptr || it->path().extension() == extension))
      found.push_back(it->path());
  // Directory order is unspecified; sorting makes the tests visit files in the same order on each
  // run.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(BridgeRules, GoldenAndTestDataInputs) {
  std::vector<fs::path> files = files_below(fs::path(FAULTRY_TESTS_DIR) / "golden", ".rs");
  const std::vector<fs::path> data = files_below(fs::path(FAULTRY_TESTS_DIR) / "data", ".rs");
  files.insert(files.end(), data.begin(), data.end());
  ASSERT_GT(files.size(), 10u);
  size_t items = 0;
  for (const fs::path& file : files) {
    for (const std::string& input : derive_inputs(read_file(file))) {
      // check_expansion passes over text that does not lex, so without this a golden input the
      // lexer refuses would count as a success.
      ASSERT_FALSE(lex(input).error) << file << ": " << input;
      EXPECT_EQ(check_expansion(input), "") << file << ": " << input;
      ++items;
    }
  }
  // Catches derive_inputs finding little or nothing in the files, in which case the loop would
  // pass with hardly a check made.
  EXPECT_GT(items, 50u);
}

TEST(BridgeRules, RegressionCorpus) {
  const std::vector<fs::path> files =
      files_below(fs::path(FAULTRY_TESTS_DIR) / "fuzz" / "corpus" / "fuzz_bridge_rules", nullptr);
  ASSERT_FALSE(files.empty());
  // Corpus files may hold arbitrary bytes, so unlike the golden inputs they need not lex: one that
  // is not valid UTF-8 or does not lex yields an empty string and passes.
  for (const fs::path& file : files) EXPECT_EQ(check_expansion(read_file(file)), "") << file;
}

}  // namespace
}  // namespace faultry::fuzz
