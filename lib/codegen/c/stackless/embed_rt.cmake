# Writes the stackless runtime text (stackless_rt.c.in) into a C++ source as
# one raw string, at build time: cmake -DIN=... -DOUT=... -P embed_rt.cmake
file(READ ${IN} text)
file(WRITE ${OUT}.tmp
     "// Generated from stackless_rt.c.in; do not edit.\n"
     "#include \"codegen/c/stackless/sl_lower.hpp\"\n\n"
     "namespace ombrix {\n\n"
     "std::string_view stacklessRuntimeText() {\n"
     "  static const char kText[] = R\"OMBRIXSLRT(${text})OMBRIXSLRT\";\n"
     "  return std::string_view(kText, sizeof kText - 1);\n"
     "}\n\n"
     "}  // namespace ombrix\n")
file(RENAME ${OUT}.tmp ${OUT})
