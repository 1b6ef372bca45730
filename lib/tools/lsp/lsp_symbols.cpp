// The symbol list, the token lookups under the cursor and the hover and
// definition answers. Every request parses or tokenizes the stored text
// afresh in the document's dialect; nothing is cached.
#include "tools/lsp/lsp_symbols.hpp"

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "tools/format/format_checks.hpp"
#include "tools/format/highlight.hpp"
#include "tools/lsp/lsp_state.hpp"

namespace ombrix {

namespace {

// Keys are matched whole and case-sensitively against the source bytes of a keyword token, or
// against an identifier's name when the lexer gives the word as an identifier. A keyword with no
// entry here or in kTypeDocs gets a null hover.
constexpr DocEntry kKeywordDocs[] = {
    {"namespace",
     "namespace Name { ... } - a named scope; also spawnable as an actor via `hatch`."},
    {"getval", "getval(var[, timeout[, nbytes]]) - a non-blocking/ timed read into var."},
    {"local", "local name - a function-local variable (block-scoped, not a global)."},
    {"struct",
     "struct Name { field: type, ... } - a named product type with positional constructor "
     "Name(...)."},
    {"lambda", "lambda(params){ body } or `params -> expr` - a first-class closure value."},
    {"trait",
     "trait - declares a bounded-polymorphism interface: a set of method signatures (with optional "
     "default bodies) that types opt into via `impl`."},
    {"use", "use \"lib\" [as Alias] - imports an external module or library."},
    {"default", "default: - the catch-all arm of a `case`."},
    {"hatch",
     "hatch NS / hatch fn(args) - spawns a namespace actor or function goroutine, returning a task "
     "handle (send/recv/join)."},
    {"case",
     "case expr { Pattern: body ... } - pattern-matches a value (e.g. an enum's variants); "
     "exhaustive under types=strict."},
    {"let", "let name[: type] = value - a lexically-scoped binding (optionally type-annotated)."},
    {"alias",
     "alias target shortname - creates a compile-time alias for a namespace, function, or value."},
    {"static", "static name = value - a variable retaining its value across calls."},
    {"impl",
     "impl Trait for Type { ... } - provides a trait's methods for a concrete type (struct, enum, "
     "enum variant, or value type). Static dispatch when the type is known, dynamic at a dyn/sum "
     "boundary."},
    {"enum",
     "enum Name { Variant(a), Variant2(a, b) } - a sum type; each value carries one variant, "
     "matched with `case`."},
};
constexpr DocEntry kTypeDocs[] = {
    {"int", "int - signed integer type (alias for i64)."},
    {"uint", "uint - unsigned integer type (alias for u64)."},
    {"byte", "byte - 8-bit unsigned byte type (alias for u8)."},
    {"float", "float - floating-point type (alias for f64)."},
    {"string", "string - string type (alias for str)."},
    {"str", "str - native string type."},
    {"number", "number - dynamic AWK numeric value."},
    {"any", "any - dynamic/untyped value."},
    {"bool", "bool - boolean type (true/false)."},
    {"bytes", "bytes - raw byte buffer type."},
    {"i8", "i8 - 8-bit signed integer native type."},
    {"i16", "i16 - 16-bit signed integer native type."},
    {"i32", "i32 - 32-bit signed integer native type."},
    {"i64", "i64 - 64-bit signed integer native type."},
    {"u8", "u8 - 8-bit unsigned integer native type."},
    {"u16", "u16 - 16-bit unsigned integer native type."},
    {"u32", "u32 - 32-bit unsigned integer native type."},
    {"u64", "u64 - 64-bit unsigned integer native type."},
    {"f32", "f32 - 32-bit IEEE 754 floating-point native type."},
    {"f64", "f64 - 64-bit IEEE 754 floating-point native type."},
    {"List", "List[T] - ordered dynamic array collection."},
    {"Dict", "Dict[K, V] - associative key-value map collection."},
    {"Set", "Set[T] - unordered collection of unique elements."},
    {"Queue", "Queue[T] - FIFO queue collection."},
    {"Deque", "Deque[T] - double-ended queue collection."},
};
// Searched only for identifier tokens, never for keyword tokens, and ahead of the two other
// tables.
constexpr DocEntry kOperatorTraitDocs[] = {
    {"Add", "Add - operator trait for `+`; `impl Add for T` defines `a + b`."},
    {"Sub", "Sub - operator trait for `-` (binary); `impl Sub for T` defines `a - b`."},
    {"Mul", "Mul - operator trait for `*`; `impl Mul for T` defines `a * b`."},
    {"Div", "Div - operator trait for `/`; `impl Div for T` defines `a / b`."},
    {"Mod", "Mod - operator trait for `%`; `impl Mod for T` defines `a % b`."},
    {"Neg", "Neg - operator trait for unary `-`; `impl Neg for T` defines `-a`."},
    {"Eq", "Eq - operator trait for `==` / `!=`; `impl Eq for T` defines equality."},
    {"Ord", "Ord - operator trait for `<` `<=` `>` `>=`; `impl Ord for T` defines ordering."},
    {"Index", "Index - operator trait for `a[i]`; `impl Index for T` defines subscripting."},
    {"BitAnd",
     "BitAnd - operator trait for the `&` overload infix; `impl BitAnd for T` defines `a & b`."},
    {"BitOr",
     "BitOr - operator trait for the `|` overload infix; `impl BitOr for T` defines `a | b`."},
    {"Dynamic",
     "Dynamic - trait enabling `x.field` member access to lower to get_attr/set_attr for a type "
     "that lacks the field statically (opt-in types only)."},
};

// Tests ASCII only, so each byte of a multi-byte UTF-8 character counts as a word boundary in
// findNameColumn.
bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The tokens of the text, or none when it does not tokenize.
std::vector<Token> tokensOf(const std::string& text, Dialect dialect) {
  // Text that fails to tokenize, as half-typed text may, gives an empty list, so the lookups built
  // on it find nothing and the request still gets an answer. Exceptions that are not
  // runtime_error, such as bad_alloc, pass through.
  try {
    return tokenize(text, dialect, true, "");
  } catch (const std::runtime_error&) {
    return {};
  }
}

bool isIdentifierKind(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// The first declaration wins when a name is declared twice. The pointer refers into the caller's
// vector, which must stay alive and unchanged while it is used.
const LspSymbol* findSymbol(const std::vector<LspSymbol>& symbols, const std::string& name) {
  for (const LspSymbol& s : symbols)
    if (s.name == name) return &s;
  return nullptr;
}

// The kind is "plaintext" so the client shows the backticks, `*` and `_` in the descriptions as
// they are instead of rendering them as markup.
LspJson hoverAnswer(std::string_view text) {
  LspJson contents = LspJson::object();
  contents["kind"] = "plaintext";
  contents["value"] = text;
  LspJson out = LspJson::object();
  out["contents"] = std::move(contents);
  return out;
}

}  // namespace

std::span<const DocEntry> operatorTraitDocs() { return kOperatorTraitDocs; }

const DocEntry* findDoc(std::span<const DocEntry> table, std::string_view key) {
  for (const DocEntry& e : table)
    if (e.key == key) return &e;
  return nullptr;
}

// Takes each occurrence of the name from col onwards and accepts the first with no word byte on
// either side. For "f" in "function f(a)" from column 1, the match at index 0 is refused because
// "u" follows it; the next, at index 9, stands between a space and "(", so the result is 10.
std::int64_t findNameColumn(const std::vector<std::string_view>& lines, std::int64_t line,
                            std::int64_t col, std::string_view name) {
  // An empty name would match at every position, and a line outside 1..size would index past the
  // vector, so both return col unchanged.
  if (line < 1 || line > static_cast<std::int64_t>(lines.size()) || name.empty()) return col;
  std::string_view l = lines[static_cast<size_t>(line - 1)];
  // Turns the 1-based column into an index; a column of 0 or less starts at the beginning of the
  // line.
  size_t start = static_cast<size_t>(std::max<std::int64_t>(col - 1, 0));
  while (start < l.size()) {
    const size_t at = l.find(name, start);
    if (at == std::string_view::npos) return col;
    const size_t after = at + name.size();
    if ((at == 0 || !isWordByte(l[at - 1])) && (after >= l.size() || !isWordByte(l[after])))
      return static_cast<std::int64_t>(at) + 1;
    start = at + 1;
  }
  return col;
}

// Parses the text and walks only the top-level items. A declaration nested in another item, such
// as a namespace, is not listed, and hover and definition, which look names up in this list, do
// not find it either.
std::vector<LspSymbol> collectSymbols(const std::string& text, Dialect dialect) {
  NodeRef program;
  try {
    program = parseDecidingWhens(text, dialect, "", false, "", false);
  } catch (const std::runtime_error&) {
    return {};
  }
  const std::vector<std::string_view> lines = splitLines(text);
  std::vector<LspSymbol> out;
  for (const NodeRef& item : program->items()) {
    // The parser's own declarations (Some, None, Ok, Err) stand at line 0,
    // and included files' items belong to those files.
    if (!item || item->line < 1 || !item->srcFile.empty()) continue;
    // The search starts at the item's own column, so that the symbol points at the name where it
    // can be found and at the item otherwise. The column must be computed before the name is moved
    // into the symbol.
    auto add = [&](std::string name, int kind) {
      const std::int64_t col = findNameColumn(lines, item->line, item->col, name);
      out.push_back({std::move(name), kind, item->line, col});
    };
    switch (item->kind()) {
      case nkFunctionDef:
        // Leaving these out also hides them from the other requests: definition on such a name
        // answers null, and hover does not call it a function.
        if (!startsWith(item->fnName(), "dk_")) add(item->fnName(), 12);
        break;
      case nkStructDef:
        add(item->structName(), 23);
        break;
      case nkEnumDef:
        add(item->enumName(), 10);
        break;
      case nkTraitDef:
        add(item->traitName(), 11);
        break;
      case nkImplDef:
        // This label is put together from two names, so there is no single word to search for and
        // the item's own column is used. It contains spaces, so findSymbol never matches it to an
        // identifier under the cursor.
        out.push_back({"impl " + item->implTraitName() + " for " + item->implTypeName(), 11,
                       item->line, item->col});
        break;
      default:
        break;
    }
  }
  return out;
}

// Converts the position to a byte offset and returns the token whose half-open source range holds
// it. For a token over bytes 4 to 9, offsets 4 through 8 match and 9 does not, so a cursor just
// past the last letter finds nothing unless another identifier starts there.
std::string identifierAt(const std::string& text, Dialect dialect, std::int64_t line,
                         std::int64_t character) {
  const std::int64_t offset = offsetAt(text, line, character);
  for (const Token& t : tokensOf(text, dialect))
    if (isIdentifierKind(t.kind) && t.srcStart <= offset && offset < t.srcEnd) return t.text();
  return {};
}

std::string keywordTokenAt(const std::string& text, Dialect dialect, std::int64_t line,
                           std::int64_t character) {
  const std::int64_t offset = offsetAt(text, line, character);
  const auto size = static_cast<std::int64_t>(text.size());
  // The test of srcEnd against the size keeps the slice inside the text; a token reaching past the
  // end is skipped.
  for (const Token& t : tokensOf(text, dialect))
    if ((isKeywordKind(t.kind) || isDirectiveKind(t.kind)) && t.srcStart <= offset &&
        offset < t.srcEnd && t.srcEnd <= size)
      return text.substr(static_cast<size_t>(t.srcStart),
                         static_cast<size_t>(t.srcEnd - t.srcStart));
  return {};
}

LspJson lspDocumentSymbols(const std::string& uri) {
  LspJson out = LspJson::array();
  for (const LspSymbol& s : collectSymbols(lspDocumentText(uri), lspDocumentDialect(uri))) {
    LspJson item = LspJson::object();
    item["name"] = s.name;
    item["kind"] = s.kind;
    item["range"] = lspRange(s.line, s.col, static_cast<std::int64_t>(s.name.size()));
    // The protocol requires selectionRange to lie within range; using the same range for both
    // meets that.
    item["selectionRange"] = item["range"];
    out.push_back(std::move(item));
  }
  return out;
}

// Tries the identifier under the cursor first and a keyword only when there is none. An identifier
// is then looked up among the document's declarations, the builtins and the description tables, in
// that order, and the first hit answers.
LspJson lspHover(const std::string& uri, std::int64_t line, std::int64_t character) {
  const std::string& text = lspDocumentText(uri);
  const Dialect dialect = lspDocumentDialect(uri);
  const std::string word = identifierAt(text, dialect, line, character);
  if (word.empty()) {
    const std::string keyword = keywordTokenAt(text, dialect, line, character);
    if (keyword.empty()) return nullptr;
    const DocEntry* e = findDoc(kKeywordDocs, keyword);
    // Type names that the lexer gives as keyword tokens are found here, after the keyword table
    // has had no entry.
    if (!e) e = findDoc(kTypeDocs, keyword);
    return e ? hoverAnswer(e->text) : LspJson(nullptr);
  }
  // Text can tokenize and still not parse. The list is then empty, and hover falls through to the
  // builtins and tables instead of failing.
  const std::vector<LspSymbol> symbols = collectSymbols(text, dialect);
  if (const LspSymbol* s = findSymbol(symbols, word)) {
    // Kind 11 covers both traits and impls, but only a trait can arrive here, since an impl's
    // label is never equal to a single word.
    switch (s->kind) {
      case 10:
        return hoverAnswer("enum " + word);
      case 11:
        return hoverAnswer("trait " + word);
      case 12:
        return hoverAnswer("function " + word + "(...)");
      case 23:
        return hoverAnswer("struct " + word);
      default:
        break;
    }
  }
  // Checked after the document's symbols, so a declaration that shares a builtin's name is
  // described as the declaration.
  if (isPosixBuiltinName(word)) return hoverAnswer("builtin " + word + "(...)");
  // The arrays differ in length and so in type; the explicit spans give the braced list one
  // element type to loop over.
  for (std::span<const DocEntry> table :
       {std::span<const DocEntry>(kOperatorTraitDocs), std::span<const DocEntry>(kKeywordDocs),
        std::span<const DocEntry>(kTypeDocs)})
    if (const DocEntry* e = findDoc(table, word)) return hoverAnswer(e->text);
  // Any other identifier, such as a variable, is answered with its own name, so hover is null only
  // when no identifier is under the cursor.
  return hoverAnswer(word);
}

// Looks only in the requested document, so the location carries the same uri. A keyword, a name
// not declared at top level and a text that does not parse all answer null.
LspJson lspDefinition(const std::string& uri, std::int64_t line, std::int64_t character) {
  const std::string& text = lspDocumentText(uri);
  const Dialect dialect = lspDocumentDialect(uri);
  const std::string word = identifierAt(text, dialect, line, character);
  if (word.empty()) return nullptr;
  // Kept in a local because the pointer found next refers into it until the range is built.
  const std::vector<LspSymbol> symbols = collectSymbols(text, dialect);
  const LspSymbol* s = findSymbol(symbols, word);
  if (!s) return nullptr;
  LspJson loc = LspJson::object();
  loc["uri"] = uri;
  loc["range"] = lspRange(s->line, s->col, static_cast<std::int64_t>(s->name.size()));
  return loc;
}

}  // namespace ombrix
