// Assurance profiles and the capability checks made before parsing: profile
// pragmas applied ahead of the grammar, the token scan that refuses shell,
// process and native capabilities, and the audited-import rule.
#include "frontend/parse/assurance.hpp"

#include <array>
#include <string>

#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Decides what a program may import or run under an assurance profile, and words the refusals.
// prescanProfilePragmas walks the tokens and lets applyAssurancePragma update the shared setting;
// checkTokenCapabilities then reads that setting, so it has to run second for its messages to name
// the chosen profile. Imports go another way: the path is normalized first and then compared with
// the `std/cert/` prefix and the module lists. The list comparisons are exact, so entries must be
// in the form normalizeImportPath returns.
constexpr std::array<std::string_view, 46> kAuditedStdlibModuleList = {
    "std/encoding/base.drk",
    "std/encoding/base32.drk",
    "std/encoding/base85.drk",
    "std/encoding/binary.drk",
    "std/encoding/cbor.drk",
    "std/encoding/csv.drk",
    "std/encoding/htmlentities.drk",
    "std/encoding/json.drk",
    "std/encoding/jsonpatch.drk",
    "std/encoding/jsonpath.drk",
    "std/encoding/jsonschema.drk",
    "std/encoding/pem.drk",
    "std/encoding/quotedprintable.drk",
    "std/encoding/sexpr.drk",
    "std/encoding/struct.drk",
    "std/encoding/valser.drk",
    "std/encoding/xml.drk",
    "std/collections/bisect.drk",
    "std/collections/cache.drk",
    "std/collections/collections.drk",
    "std/collections/deque.drk",
    "std/collections/functional.drk",
    "std/collections/graphlib.drk",
    "std/collections/hash.drk",
    "std/collections/heapq.drk",
    "std/collections/itertools.drk",
    "std/math/complex.drk",
    "std/math/decimal.drk",
    "std/math/fractions.drk",
    "std/math/math.drk",
    "std/math/mathx.drk",
    "std/math/money.drk",
    "std/math/statistics.drk",
    "std/text/difflib.drk",
    "std/text/diff.drk",
    "std/text/humanize.drk",
    "std/text/inflect.drk",
    "std/text/patch.drk",
    "std/text/pprint.drk",
    "std/text/shlex.drk",
    "std/text/slugify.drk",
    "std/text/strconv.drk",
    "std/text/strings.drk",
    "std/text/table.drk",
    "std/text/template.drk",
    "std/text/textwrap.drk",
};

// Accepted only while strict mode is off. The declared size must follow the entries: too many do
// not compile, and too few leave empty names at the end.
constexpr std::array<std::string_view, 14> kNonStrictModuleList = {
    "std/crypto/crypto.drk",  "std/crypto/kdf.drk",     "std/crypto/jwt.drk",
    "std/crypto/aead.drk",    "std/crypto/ed25519.drk", "std/crypto/ecdh.drk",
    "std/path/path.drk",      "std/path/pathutil.drk",  "std/path/fnmatch.drk",
    "std/flow/ratelimit.drk", "std/net/url.drk",        "std/net/mime.drk",
    "std/net/hostname.drk",   "std/net/auth.drk",
};

// Built-ins that start processes without a shell; refused like the shell
// forms, since each one runs an unvetted program.
constexpr std::array<std::string_view, 7> kProcessSpawnerList = {
    "dk_native_coproc_spawn",
    "dk_native_coproc_spawn_argv",
    "dk_native_coproc_spawn_argv_opts",
    "dk_native_coproc_exec_argv",
    "dk_native_coproc_exec_argv_opts",
    "dk_sandbox_spawn",
    "dk_hatch_actor_spawn",
};

// The position is the numeric value of the profile: settingText indexes this list by it and
// parseProfileName casts the index back, so the order must follow AssuranceProfile.
constexpr std::string_view kProfileTextList[] = {"none", "certifiable", "safety-critical",
                                                 "assertable"};

// Packed (one text, offsets): constant data with no pointers to relocate.
constexpr auto kAuditedStdlibModules = packNames<kAuditedStdlibModuleList>();
constexpr auto kNonStrictModules = packNames<kNonStrictModuleList>();
constexpr auto kProcessSpawners = packNames<kProcessSpawnerList>();
constexpr auto kProfileTexts = packNames<kProfileTextList>();

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the suffix.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The low byte is the profile and bit 8 is strict, so 0x0102 means profile 2 with strict on.
// Higher bits are ignored. assuranceWord packs the same layout and has to change together with
// this.
AssuranceSetting toAssuranceSetting(std::uint16_t word) {
  AssuranceSetting s;
  s.profile = static_cast<std::uint8_t>(word & 0xFF);
  s.strict = (word & 0x100) != 0;
  return s;
}

std::uint16_t assuranceWord(AssuranceSetting setting) {
  return static_cast<std::uint16_t>(setting.profile | (setting.strict ? 0x100 : 0));
}

// Looks at the profile alone; strict without a profile does not count as active.
// applyAssurancePragma avoids that state by choosing a profile whenever it turns strict on.
bool isProfileActive(AssuranceSetting setting) { return setting.profile != apNone; }

std::string settingText(AssuranceSetting setting) {
  std::string text(setting.profile < 4 ? kProfileTexts[setting.profile] : "none");
  if (setting.strict) text += " (strict)";
  return text;
}

std::string_view profileChoices() { return "certifiable|safety-critical|assertable"; }

// Case, outer blanks and `_` versus `-` do not matter: ` Safety_Critical ` matches
// `safety-critical`. On failure `out` is left untouched.
bool parseProfileName(std::string_view word, AssuranceProfile& out) {
  std::string w(trim(word));
  for (char& c : w) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
  }
  for (std::uint8_t i = 1; i < 4; ++i) {
    if (w == kProfileTexts[i]) {
      out = static_cast<AssuranceProfile>(i);
      return true;
    }
  }
  return false;
}

std::string applyAssurancePragma(AssuranceSetting& setting, std::string_view name,
                                 std::string_view value) {
  if (name == "profile") {
    AssuranceProfile prof = apNone;
    if (!parseProfileName(value, prof))
      return "pragma profile must be one of " + std::string(profileChoices()) + ", got '" +
             std::string(value) + "'";
    setting.profile = prof;
    return std::string();
  }
  if (name == "certifiable" || name == "safety_critical") {
    if (value != "strict")
      return "pragma " + std::string(name) + " must be 'strict', got '" + std::string(value) + "'";
    setting.strict = true;
    if (setting.profile == apNone)
      setting.profile = name == "certifiable" ? apCertifiable : apSafetyCritical;
    return std::string();
  }
  return std::string();
}

std::string capabilityMessage(std::string_view what, std::string_view reason,
                              AssuranceSetting setting) {
  return "ERR_CERTIFIABLE_CAPABILITY: " + std::string(what) +
         " is not permitted under the Dorrik Certifiable / Safety-Critical Assurance Profile (" +
         settingText(setting) + "): " + std::string(reason);
}

// Gives one spelling per module, or an empty string for a path that is refused.
// `std.encoding.json` becomes `std/encoding/json.drk` and `./lib/a.drk` becomes `lib/a.drk`;
// absolute paths and those with a backslash or a NUL byte give nothing.
std::string normalizeImportPath(std::string_view path) {
  std::string_view s = trim(path);
  while (startsWith(s, "./")) s.remove_prefix(2);
  if (s.empty() || s.front() == '/' || s.find('\\') != std::string_view::npos ||
      s.find('\0') != std::string_view::npos)
    return std::string();
  std::string out(s);
  // Only a name with no slash and no known extension is read as dotted, so the dot in `json.drk`
  // is not turned into a slash.
  if (out.find('/') == std::string::npos && !endsWith(out, ".drk") && !endsWith(out, ".wasm")) {
    for (char& c : out)
      if (c == '.') c = '/';
    out += ".drk";
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = out.find('/', start);
    const std::string_view seg = std::string_view(out).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty segment also covers `a//b`, a trailing slash and a doubled dot in a dotted name,
    // since `std..json` has become `std//json.drk` by now.
    if (seg.empty() || seg == "." || seg == "..") return std::string();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

bool isCertifiableImport(std::string_view path, bool strict) {
  const std::string canon = normalizeImportPath(path);
  if (canon.empty() || !endsWith(canon, ".drk")) return false;
  // A plain prefix test is enough because normalizing has already refused `..`:
  // `std/cert/../sh/x.drk` arrives here as an empty string.
  if (startsWith(canon, "std/cert/")) return true;
  if (kAuditedStdlibModules.contains(canon)) return true;
  return !strict && kNonStrictModules.contains(canon);
}

// Only words a refusal that has already been decided; it returns a message even for a path that
// would be admitted.
std::string importCapabilityError(std::string_view path, AssuranceSetting setting) {
  const std::string canon = normalizeImportPath(path);
  const std::string what = "importing '" + std::string(path) + "'";
  std::string_view reason;
  if (canon.find("/process") != std::string::npos || startsWith(canon, "std/sh/") ||
      canon.find("sh_rt") != std::string::npos)
    reason = "process spawn and raw shell execution are unvetted capabilities";
  else if (!setting.strict || !isCertifiableImport(path, false))
    reason = "only audited std/* and std/cert/* modules may be imported";
  else
    reason = "strict mode admits only std/cert/* and pure data modules";
  return capabilityMessage(what, reason, setting);
}

// ------------------------------------------------------------ the scans

void prescanProfilePragmas(Parser& p) {
  const std::vector<Token>& t = p.tokens;
  AssuranceSetting scratch;
  AssuranceSetting& setting = p.shared ? p.shared->assurance : scratch;
  std::size_t i = 0;
  while (i + 3 < t.size()) {
    const Token& a = t[i];
    const Token& name = t[i + 1];
    const Token& value = t[i + 3];
    if ((a.kind == tkDirectivePragma || a.kind == tkPragmaKw) && t[i + 2].kind == tkAssign &&
        tokenCarriesText(name.kind) && (value.kind == tkString || tokenCarriesText(value.kind))) {
      // A bad value is reported when the pragma statement is parsed.
      (void)applyAssurancePragma(setting, name.text(),
                                 value.kind == tkString ? value.strVal() : value.text());
      i += 3;
    } else {
      ++i;
    }
  }
}

// Works on tokens, so a refused form counts even in code that would never run. It does not test
// whether a profile is active; the caller must decide that, or these forms are refused under
// `none` too.
void checkTokenCapabilities(Parser& p) {
  const AssuranceSetting setting = p.shared ? p.shared->assurance : AssuranceSetting{};
  for (const Token& t : p.tokens) {
    std::string what;
    if (t.kind == tkPipe) {
      what = "raw shell execution via a pipe to/from a command";
    } else if (t.kind == tkExtern) {
      what = "native interop via extern";
    } else if (t.kind == tkBuiltin) {
      // Only where the dialect has the built-in: elsewhere the word is an
      // ordinary name that runs nothing.
      const std::string& s = t.text();
      if (s == "system")
        what = "raw shell execution via system()";
      else if (s == "pipe_safe" || s == "coproc_open" || s == "coproc_spawn")
        what = "raw shell execution via a coprocess";
      else if (kProcessSpawners.contains(s))
        what = "process spawning via " + s + "()";
    }
    if (!what.empty())
      errAt(t.line, t.col,
            capabilityMessage(what, "run commands through audited std/cert/* modules instead",
                              setting));
  }
}

}  // namespace ombrix
