# Writes a C++ source defining `std::string_view NAME()` that returns the
# bytes of IN: cmake -DIN=file -DOUT=file.cpp -DNAME=fn -DHEADER=inc -P embed-text.cmake
file(READ ${IN} body HEX)
string(LENGTH "${body}" hexlen)
math(EXPR len "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${body}")
file(WRITE ${OUT}.tmp
  "// Generated from ${IN}; do not edit.\n#include \"${HEADER}\"\n\nnamespace ombrix {\n\n"
  "namespace {\nconst char kText[] = {${bytes} 0};\n}  // namespace\n\n"
  "std::string_view ${NAME}() { return std::string_view(kText, ${len}); }\n\n}  // namespace ombrix\n")
file(RENAME ${OUT}.tmp ${OUT})
