// Collection literals: `[...]` and `@List[...]` lists, `@Set[`, `@Queue[`,
// `@Deque[` and `{...}` or `@Dict[...]` dictionaries, read into one
// nkCollectionLit; elements may span lines and end with a trailing comma.
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// The tag inline: a view is a relocated pointer, written at every start.
struct TagRow {
  InlineName<5> tag;  // lower case
  CollKind kind;
};
constexpr TagRow kTags[] = {
    {"list", ckList}, {"l", ckList},      {"dict", ckDict}, {"d", ckDict},      {"set", ckSet},
    {"s", ckSet},     {"queue", ckQueue}, {"q", ckQueue},   {"deque", ckDeque}, {"deq", ckDeque},
};

// Only the source side is folded to lower case, so each row of kTags must already be lower case to
// be found. `Queue` has 5 letters, so the length test skips `list` and `q`, and the letters then
// settle between `queue` and `deque`. The result is null when no row fits.
const TagRow* findTag(std::string_view tag) {
  for (const TagRow& r : kTags) {
    std::string_view t = r.tag.view();
    if (t.size() != tag.size()) continue;
    bool same = true;
    // The cast matters because std::tolower has undefined behaviour for a negative char, which a
    // non-ASCII byte can be.
    for (std::size_t i = 0; i < tag.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(tag[i])) == t[i];
    if (same) return &r;
  }
  return nullptr;
}

NodeRef newCollection(CollKind kind, std::int64_t line, std::int64_t col) {
  NodeRef n = newNode(nkCollectionLit);
  n->line = line;
  n->col = col;
  n->collKind() = kind;
  return n;
}

}  // namespace

NodeRef parseCollectionLiteral(Parser& p) {
  const Token& open = currentToken(p);
  const std::int64_t line = open.line, col = open.col;
  CollKind kind = ckList;
  TokenKind close = tkRBracket;
  switch (open.kind) {
    case tkLBrace:
      kind = ckDict;
      close = tkRBrace;
      break;
    case tkLBracket:
    case tkAtLBracket:
      break;
    case tkAtTagLBracket:
      if (const TagRow* row = findTag(open.text())) {
        kind = row->kind;
      } else {
        std::string msg = "unknown collection tag '@" + open.text() +
                          "' (valid: List/L, Dict/D, Set/S, Queue/Q, Deque/Deq)";
        // Outside tool mode err raises and ends the parse. In tool mode the message becomes a
        // warning and the literal is read on as a list closed by `]`.
        if (!p.toolMode) err(p, msg);
        p.warnings.push_back(CompileWarning{std::move(msg), line, col});
      }
      break;
    default:
      err(p, "expected collection literal");
  }
  const std::string_view closeDesc = close == tkRBrace ? "'}'" : "']'";
  advance(p);
  skipNewlines(p);

  NodeRef lit = newCollection(kind, line, col);
  for (;;) {
    // Testing for the closer at the top of each round covers both the empty literal and a trailing
    // comma: after `[1,` the next token may be `]`. End of input also enters here, so that
    // expectToken reports the missing closer.
    if (checkAnyToken(p, {close, tkEof})) {
      expectToken(p, close, closeDesc);
      break;
    }
    if (kind == ckDict) {
      const Token& k = currentToken(p);
      NodeRef key;
      // A bare word directly before the colon is a string key, not a variable: `{a: 1}` has the
      // key "a", while `{(a): 1}` evaluates a. Built-in names count as words too.
      if ((k.kind == tkName || k.kind == tkBuiltin) && peekTokenKind(p, 1) == tkColon) {
        key = newString(k.text(), k.line, k.col);
        advance(p);
      } else {
        key = parseExpression(p, true);
      }
      expectToken(p, tkColon, "':' in dict literal key-value pair");
      skipNewlines(p);
      NodeRef value = parseExpression(p, true);
      // Keys and values are parallel lists, so both are appended only once the whole pair has been
      // parsed.
      lit->collKeys().push_back(std::move(key));
      lit->collValues().push_back(std::move(value));
    } else {
      lit->collElements().push_back(parseExpression(p, true));
    }
    skipNewlines(p);
    if (!checkToken(p, tkComma)) {
      expectToken(p, close, closeDesc);
      break;
    }
    advance(p);
    skipNewlines(p);
  }
  return lit;
}

NodeRef newListLiteral(NodeList elements, const Token& at) {
  NodeRef lit = newCollection(ckList, at.line, at.col);
  lit->collElements() = std::move(elements);
  return lit;
}

}  // namespace ombrix
