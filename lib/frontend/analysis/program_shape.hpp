// Whether a program is plain: rules over fields and constants, with no
// variable, call, function, declaration or other construct that the array,
// slot and coroutine analyses model. Those analyses have nothing to record
// for a plain program, so the driver does not run them on one.
#pragma once

namespace ombrix {

struct Node;

// True for an nkProgram whose every node is of the plain kinds (struct
// definitions; rules with BEGIN, END, always or expression patterns; blocks without lets or arenas;
// print, printf, expression statements, next and exit; number, string
// (without a "${" macro reference) and regex literals, fields and the pure operators over them, `&`
// and `|` apart). One walk, which stops at the first other node. When
// `typedStructs` is given, it tells whether a struct definition of the
// program names field types (the only type annotations a plain program
// can hold).
bool isPlainProgram(const Node* program, bool* typedStructs = nullptr);

}  // namespace ombrix
