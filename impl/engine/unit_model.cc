// Unit 2 of 4 of the engine when impl/build.rs compiles it in parallel: the model
// and its rules. Attributes, generics in scope and inferred bounds, the input
// model, field roles, validation.
#include "attr.cpp"
#include "generics.cpp"
#include "ast.cpp"
#include "prop.cpp"
#include "valid.cpp"
