#include "derive_inputs.hpp"

#include "cli/expand_file.hpp"
#include "cli/lex.hpp"

namespace faultry::fuzz {

std::vector<std::string> derive_inputs(std::string_view source) {
  cli::ExpandFileOptions options;
  options.input = true;
  std::string out, error;
  std::vector<std::string> inputs;
  if (!cli::expand_file(source, options, out, error)) return inputs;
  constexpr std::string_view kMarker = "// input: ";
  std::string_view rest = out;
  for (size_t at; (at = rest.find(kMarker)) != std::string_view::npos;) {
    if (at != 0 && rest[at - 1] != '\n') {
      rest.remove_prefix(at + kMarker.size());
      continue;
    }
    rest.remove_prefix(at + kMarker.size());
    // One line, unless a literal of the item holds a line break: then as many
    // lines as it takes to lex again.
    size_t end = rest.find('\n');
    while (end != std::string_view::npos && lex(rest.substr(0, end)).error && rest.find('\n', end + 1) != std::string_view::npos)
      end = rest.find('\n', end + 1);
    inputs.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return inputs;
}

}  // namespace faultry::fuzz
