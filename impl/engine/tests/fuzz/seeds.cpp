// faultry-fuzz-seeds TEXT_DIR TOKENS_DIR FILE.rs...
//
// Writes every derive input of the files as a seed: its text into TEXT_DIR (for
// the targets that lex text) and its tokens in the bridge's byte format into
// TOKENS_DIR (for fuzz_decode). Each seed is named after its file and position.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/lex.hpp"
#include "derive_inputs.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: faultry-fuzz-seeds TEXT_DIR TOKENS_DIR FILE.rs...\n", stderr);
    return 2;
  }
  const fs::path text_dir = argv[1];
  const fs::path tokens_dir = argv[2];
  fs::create_directories(text_dir);
  fs::create_directories(tokens_dir);
  size_t written = 0;
  for (int a = 3; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "faultry-fuzz-seeds: cannot read %s\n", argv[a]);
      return 2;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path file = argv[a];
    const std::string stem = file.parent_path().filename().string() + "-" + file.stem().string();
    const std::vector<std::string> inputs = faultry::fuzz::derive_inputs(source);
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string name = stem + "-" + std::to_string(i);
      std::ofstream(text_dir / name, std::ios::binary) << inputs[i];
      std::vector<uint8_t> bytes;
      faultry::encode_tokens(faultry::lex(inputs[i]).tokens, bytes);
      std::ofstream(tokens_dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      ++written;
    }
  }
  std::printf("%zu seeds\n", written);
  return 0;
}
