// The declaration pre-scan: one pass over the token list before the grammar
// runs, so structs, enums, traits, namespaces and overridden built-ins are
// known wherever they are used, even above their declaration. Of a `when`
// that declares structs or enums only the branch that exists is read, once
// the conditions are decided.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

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

  static bool opensBrace(TokenKind k) {
    return k == tkLBrace || k == tkAtLBrace || k == tkAtTagLBrace;
  }

  // The `when` chain whose keyword is at i, as the parser reads it: a
  // condition up to the first `{` outside parentheses and brackets, a
  // braced body, then `elif` and a condition or `else` on the same or a
  // later line. False when it does not close; the parser reports that.
  bool readWhenChain(std::size_t i, WhenChain& c) const {
    std::size_t j = i + 1;
    for (bool last = false;;) {
      std::int64_t depth = 0;
      for (; j < n && !(depth == 0 && kind(j) == tkLBrace); ++j) {
        const TokenKind k = kind(j);
        if (k == tkEof) return false;
        if (k == tkLParen || k == tkLBracket || k == tkAtLBracket || k == tkAtTagLBracket)
          ++depth;
        else if ((k == tkRParen || k == tkRBracket) && depth > 0)
          --depth;
      }
      const std::size_t open = j;
      depth = 0;
      for (; j < n; ++j) {
        const TokenKind k = kind(j);
        if (opensBrace(k)) {
          ++depth;
        } else if (k == tkRBrace) {
          if (--depth == 0) break;
        } else if (k == tkEof) {
          return false;
        }
      }
      if (j >= n) return false;
      c.bodies.emplace_back(static_cast<std::int64_t>(open), static_cast<std::int64_t>(j));
      c.end = static_cast<std::int64_t>(j) + 1;
      if (last) return true;
      std::size_t k = j + 1;
      while (kind(k) == tkNewline || kind(k) == tkSemicolon || kind(k) == tkDirectiveClose) ++k;
      if (kind(k) == tkElse)
        last = true;
      else if (kind(k) != tkElif)
        return true;
      j = k + 1;
    }
  }

  // Declarations registered for the whole parse, wherever they stand: a
  // branch not taken must not register them.
  bool declaresAt(std::size_t j) const {
    const TokenKind k = kind(j);
    if (k == tkPragmaKw || k == tkDirectivePragma)
      return isNameToken(kind(j + 1)) && t[j + 1].text() == "override_builtin";
    return k == tkStructKw || k == tkDirectiveStruct || k == tkEnumKw || k == tkDirectiveEnum ||
           k == tkDirectiveOverrideBuiltin;
  }

  // The `:>if` chain whose directive is at i: each branch from its own
  // directive up to the directive after it (nested chains skipped), and the
  // index of the `:>end`. False when it does not close; the parser reports
  // that.
  bool readIfChain(std::size_t i, WhenChain& c) const {
    std::size_t start = i;
    std::int64_t nested = 0;
    for (std::size_t j = i + 1; j < n; ++j) {
      const TokenKind k = kind(j);
      if (k == tkEof) return false;
      if (k == tkDirectiveIf) {
        ++nested;
      } else if (nested > 0) {
        if (k == tkDirectiveEnd) --nested;
      } else if (k == tkDirectiveElif || k == tkDirectiveElse || k == tkDirectiveEnd) {
        c.bodies.emplace_back(static_cast<std::int64_t>(start), static_cast<std::int64_t>(j));
        if (k == tkDirectiveEnd) {
          c.end = static_cast<std::int64_t>(j);
          return true;
        }
        start = j;
      }
    }
    return false;
  }

  // Records the decided chains in [from, to) (`when` chains in dorrik,
  // `:>if` chains in dorrikin), at the top level and in function bodies and
  // actions, those in the bodies that exist included, and marks in `mask`
  // the branches not taken, which the walk does not read. A `when` branch
  // spans its braces, a `:>if` branch its directive up to the next one.
  void findWhenChains(std::size_t from, std::size_t to, std::vector<char>& mask) {
    WhenChoices& choices = *p.whenChoices;
    const TokenKind chainKind = p.dialect == dlDorrik ? tkWhen : tkDirectiveIf;
    for (std::size_t i = from; i < to; ++i) {
      const TokenKind k = kind(i);
      if (k != chainKind) continue;
      const bool isWhen = k == tkWhen;
      WhenChain c;
      if (!(isWhen ? readWhenChain(i, c) : readIfChain(i, c))) continue;
      bool declaresTypes = false;
      for (const auto& [open, close] : c.bodies)
        for (std::int64_t j = open; j < close && !declaresTypes; ++j)
          declaresTypes = declaresAt(static_cast<std::size_t>(j));
      if (declaresTypes && !choices.decided) {
        choices.needsSecondParse = true;
      } else if (declaresTypes) {
        auto it = choices.taken.find({p.srcFile, t[i].line, t[i].col});
        if (it != choices.taken.end()) c.taken = it->second;
      }
      for (std::size_t b = 0; b < c.bodies.size(); ++b) {
        const auto [open, close] = c.bodies[b];
        const std::int64_t last = isWhen ? close : close - 1;
        if (c.taken != -2 && static_cast<std::int64_t>(b) != c.taken)
          std::fill(mask.begin() + open, mask.begin() + last + 1, char(1));
        else
          findWhenChains(static_cast<std::size_t>(open) + 1, static_cast<std::size_t>(close), mask);
      }
      const std::int64_t end = isWhen ? c.end : c.end + 1;
      if (c.taken != -2) p.whenChains[static_cast<std::int64_t>(i)] = std::move(c);
      i = static_cast<std::size_t>(end) - 1;
    }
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
  std::vector<char> mask;
  p.whenChains.clear();
  if (p.whenChoices && (p.dialect == dlDorrik || p.dialect == dlDorrikin)) {
    mask.assign(s.n, 0);
    s.findWhenChains(0, s.n, mask);
  }
  std::size_t i = 0;
  while (i < s.n) {
    if (!mask.empty() && mask[i]) {
      ++i;
      continue;
    }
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
