// What a Text and a template may be made from. tests/compile_fail.cmake compiles
// this file once per case: `literal` must compile, every other case must fail
// at the line marked with its name.
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

void use(TokenStream& out, const char* p, size_t n) {
#if defined(CASE_literal)
  // A string literal is both.
  const Text text = "self"_t;
  constexpr StaticText tmpl = "Some ( $0 )"_t;
  push_ident(out, text, 0);
  quote(out, 0, tmpl, {&out});
  quote(out, 0, "x"
                " y"_t);
  (void)p, (void)n;
#elif defined(CASE_local_array)
  // A local array's address comes back with other text once it goes.
  const char local[] = {'s', 'e', 'l', 'f', '\0'};
  push_ident(out, local, 0);  // <- local_array
  (void)p, (void)n;
#elif defined(CASE_buffer)
  char buffer[8] = "x";
  quote(out, 0, buffer);  // <- buffer
  (void)p, (void)n;
#elif defined(CASE_borrowed_template)
  // Characters that live for the call, not for the process, make no template.
  quote(out, 0, Text::borrow(p, n));  // <- borrowed_template
#elif defined(CASE_made_static)
  const StaticText made(p, n);  // <- made_static
  (void)made;
#endif
}

}  // namespace faultry
