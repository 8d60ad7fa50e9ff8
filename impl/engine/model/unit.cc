// engine/model/ as one unit: the model and its rules. Attributes, generics in
// scope and inferred bounds, the display model that binds placeholders to fields,
// the input model, field roles, validation. It may use syntax/ and format/.
#include "model/attr.cpp"
#include "model/generics.cpp"
#include "model/display.cpp"
#include "model/ast.cpp"
#include "model/prop.cpp"
#include "model/valid.cpp"
