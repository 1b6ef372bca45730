# Writes the TypeScript prelude pieces (prelude/*.ts) into one C++ source,
# each as a raw string, at build time:
# cmake -DDIR=<prelude dir> -DOUT=<file.cpp> -DPIECES="a;b;..." -P embed_prelude.cmake
set(body "// Generated from lib/codegen/ts/prelude; do not edit.\n#include \"codegen/ts/ts_runtime.hpp\"\n\nnamespace ombrix {\n\nstd::string_view tsPreludePiece(std::string_view name) {\n")
foreach(piece ${PIECES})
  file(READ ${DIR}/${piece}.ts text)
  string(APPEND body "  if (name == \"${piece}\") {\n    static const char kText[] = R\"OMBRIXTS(${text})OMBRIXTS\";\n    return std::string_view(kText, sizeof kText - 1);\n  }\n")
endforeach()
string(APPEND body "  return {};\n}\n\n}  // namespace ombrix\n")
file(WRITE ${OUT}.tmp "${body}")
file(RENAME ${OUT}.tmp ${OUT})
