// The declaration pre-scan: one pass over the token list before the grammar
// runs, so structs, enums, traits, namespaces and overridden built-ins are
// known wherever they are used, even above their declaration.
#include <string>
#include <unordered_set>
#include <utility>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

bool isNameToken(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

struct Scan {
  Parser& p;
  const std::vector<Token>& t;
  std::size_t n;

  TokenKind kind(std::size_t i) const { return i < n ? t[i].kind : tkEof; }

  void declareType(const std::string& name) {
    if (p.shared) p.shared->declaredTypeNames.insert(name);
  }

  void registerOverride(const std::string& name) {
    p.overriddenBuiltins.insert(name);
    if (p.shared) {
      if (p.shared->sharedOverriddenBuiltins.empty())
        p.shared->sharedOverriddenBuiltins.reserve(64);
      p.shared->sharedOverriddenBuiltins.insert(name);
    }
  }

  // Past a field's type: a name and any bracketed or parenthesised
  // arguments, so names inside `List[int]` are not read as fields.
  std::size_t skipType(std::size_t i) const {
    if (kind(i) != tkName && kind(i) != tkBuiltin && kind(i) != tkFuncName) return i;
    ++i;
    while (kind(i) == tkLBracket || kind(i) == tkLParen) {
      std::int64_t depth = 0;
      for (; i < n; ++i) {
        const TokenKind k = kind(i);
        if (k == tkLBracket || k == tkLParen)
          ++depth;
        else if ((k == tkRBracket || k == tkRParen) && --depth == 0)
          break;
        else if (k == tkEof)
          return i;
      }
      if (i < n) ++i;
    }
    return i;
  }

  // Field names from i up to `close` (or the end); returns the index of
  // the closing token. With `checkDuplicates`, a repeated name fails.
  std::size_t readFields(std::size_t i, TokenKind close, StrList& fields, bool checkDuplicates) {
    while (i < n && kind(i) != close && kind(i) != tkEof) {
      const TokenKind k = kind(i);
      if (isNameToken(k)) {
        const Token& f = t[i];
        if (checkDuplicates) {
          for (const std::string& seen : fields)
            if (seen == f.text())
              throw ParseError("Duplicate field '" + f.text() + "' in struct declaration at line " +
                                   std::to_string(f.line) + ", column " + std::to_string(f.col),
                               f.line, f.col);
        }
        fields.push_back(f.text());
        ++i;
        if (kind(i) == tkColon) i = skipType(i + 1);
        continue;
      }
      ++i;
    }
    return i;
  }

  std::size_t collectStruct(std::size_t i) {
    ++i;
    if (kind(i) != tkName) return i;
    const std::string name = t[i].text();
    declareType(name);
    ++i;
    if (kind(i) == tkLBracket) {
      while (i < n && kind(i) != tkRBracket && kind(i) != tkEof) ++i;
      if (kind(i) == tkRBracket) ++i;
    }
    if (kind(i) != tkLBrace) return i;
    StrList fields;
    i = readFields(i + 1, tkRBrace, fields, true);
    p.structFields[name] = std::move(fields);
    return i;
  }

  std::size_t collectEnum(std::size_t i) {
    ++i;
    if (!isNameToken(kind(i))) return i;
    const std::string name = t[i].text();
    declareType(name);
    ++i;
    if (kind(i) != tkLBrace) return i;
    ++i;
    StrList members;
    EnumMemberTable ordinals;
    std::int64_t ordinal = 0;
    bool hasVariants = false;
    while (i < n && kind(i) != tkRBrace && kind(i) != tkEof) {
      if (!isNameToken(kind(i))) {
        ++i;
        continue;
      }
      const std::string member = t[i].text();
      members.push_back(member);
      ++i;
      if (kind(i) == tkLParen) {
        StrList fields;
        i = readFields(i + 1, tkRParen, fields, false);
        if (kind(i) == tkRParen) ++i;
        p.structFields[member] = std::move(fields);
        declareType(member);
        hasVariants = true;
      } else {
        ordinals[member] = ordinal++;
      }
    }
    if (hasVariants) {
      for (const std::string& m : members) {
        if (!p.structFields.count(m)) {
          p.structFields[m] = {};
          declareType(m);
        }
      }
      p.sumTypes[name] = std::move(members);
    } else {
      p.enumMembers[name] = std::move(ordinals);
    }
    return i;
  }

  void predeclareDorrikTypes() {
    struct Predeclared {
      const char* name;
      const char* field;
    };
    static const Predeclared kStructs[] = {
        {"Some", "value"}, {"None", nullptr}, {"Ok", "value"}, {"Err", "error"}};
    for (const Predeclared& s : kStructs) {
      if (!p.structFields.count(s.name)) {
        StrList fields;
        if (s.field) fields.push_back(s.field);
        p.structFields[s.name] = fields;
        p.predeclaredNodes.push_back(newStructDef(s.name, std::move(fields), 0, 0));
      }
      declareType(s.name);
    }
    if (!p.sumTypes.count("Option")) p.sumTypes["Option"] = {"Some", "None"};
    if (!p.sumTypes.count("Result")) p.sumTypes["Result"] = {"Ok", "Err"};
    declareType("Option");
    declareType("Result");
  }
};

}  // namespace

void prescanTypeDecls(Parser& p) {
  p.structFields.clear();
  p.enumMembers.clear();
  p.sumTypes.clear();
  p.traitNames.clear();
  if (p.shared)
    for (const auto& [name, members] : p.shared->sharedEnumMembers) p.enumMembers[name] = members;

  Scan s{p, p.tokens, p.tokens.size()};
  std::size_t i = 0;
  while (i < s.n) {
    switch (s.kind(i)) {
      case tkStructKw:
      case tkDirectiveStruct:
        i = s.collectStruct(i);
        break;
      case tkEnumKw:
      case tkDirectiveEnum:
        i = s.collectEnum(i);
        break;
      case tkNamespace:
      case tkDirectiveNinc:
        if (isNameToken(s.kind(i + 1))) {
          if (p.shared) p.shared->namespaceNames.insert(s.t[i + 1].text());
          i += 2;
        } else {
          ++i;
        }
        break;
      case tkDirectiveOverrideBuiltin: {
        if (isNameToken(s.kind(i + 1))) {
          s.registerOverride(s.t[i + 1].text());
        } else {
          std::size_t j = i + 1;
          while (s.kind(j) == tkNewline || s.kind(j) == tkExport || s.kind(j) == tkSemicolon ||
                 s.kind(j) == tkDirectiveClose)
            ++j;
          if (s.kind(j) == tkFunction) {
            const TokenKind nk = s.kind(j + 1);
            if (isNameToken(nk))
              s.registerOverride(s.t[j + 1].text());
            else if (nk == tkExit)
              s.registerOverride("exit");
          }
        }
        ++i;
        break;
      }
      case tkTrait:
        if (isNameToken(s.kind(i + 1))) {
          p.traitNames.insert(s.t[i + 1].text());
          s.declareType(s.t[i + 1].text());
          i += 2;
        } else {
          ++i;
        }
        break;
      default:
        ++i;
        break;
    }
  }
  if (p.dialect == dlDorrik) s.predeclareDorrikTypes();
}

}  // namespace ombrix
