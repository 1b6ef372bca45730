// Markers that stand before a function definition: `:>override_builtin`,
// `:>wasm_export`/`@wasm_export` and `@no_vectorize`, at the top level and
// in the forms a namespace block's body takes them.
#pragma once

#include "frontend/parse/parser.hpp"

namespace ombrix {

// At `:>override_builtin` (top level): the function it precedes, if any, is
// appended to `items`; the name form only registers the built-in's name.
void parseOverrideBuiltin(Parser& p, NodeList& items);
// Namespace form: leaves a following function to the block's next item.
void parseOverrideBuiltinInNamespace(Parser& p);

// At `:>wasm_export` or `@wasm_export`: appends the function it precedes,
// parsed with `qualified` (true inside a namespace block).
void parseWasmExport(Parser& p, NodeList& items, bool qualified);

// At `@no_vectorize` (top level): a function or a namespace block follows;
// every node appended is marked.
void parseNoVectorize(Parser& p, NodeList& items);
// Namespace form: only a function may follow.
void parseNoVectorizeInNamespace(Parser& p, NodeList& functions);

}  // namespace ombrix
