// Reading and expanding program sources. Expansion is line-based: each
// directive line is replaced by the expanded text of the file it names; the
// visit sets inline a file once per expansion and stop cycles.
#include "sources.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/modules/module_resolve.hpp"
#include "frontend/modules/source_reads.hpp"
#include "parse_call.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/whole_file.hpp"
#include "tools/image/program_image.hpp"

namespace ombrix {

namespace {

// Turns the program files, standard input or the command-line text into one program text, and can
// write that text out as a bundle. readProgramSources joins the inputs and notes where each
// begins; fileOfLine uses those notes to turn a joined line back into a file and its own line.
// Expansion is a mutual recursion: expandBundleSource finds directives with bundleDirective and
// calls bundleFile, which reads the named file and expands it in turn, both sharing one VisitSets.
// Directive errors are thrown as BundleError for the caller to report.
bool isTrimChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && isTrimChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isTrimChar(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool followedByBlank(std::string_view t, size_t n) {
  return t.size() > n && (t[n] == ' ' || t[n] == '\t');
}

// LF, CR and CRLF each end one line. What follows the last ending is added even when empty, so
// "a\r\nb\n" yields "a", "b" and "", and joining them with '\n' brings the final newline back.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text, start, i - start);
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
      start = i + 1;
    }
  }
  lines.emplace_back(text, start);
  return lines;
}

std::string readStdinWhole() {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

}  // namespace

std::string parentDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string currentDirectory() {
  // On the stack: a zero-filled heap buffer cost a page of its own.
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

// An empty kind means ordinary program text; a directive that is malformed or not allowed in the
// dialect throws BundleError. For example, @include ("lib.awk"); loses its semicolon, then its
// parentheses, then its quotes, which leaves the path lib.awk.
BundleDirective bundleDirective(const std::string& line, Dialect dialect) {
  std::string t = trimmed(line);
  BundleDirective d;
  std::string rest;
  if (t == "@include" ||
      (startsWith(t, "@include") && t.size() > 8 && (t[8] == ' ' || t[8] == '\t' || t[8] == '('))) {
    d.kind = "include";
    rest = trimmed(std::string_view(t).substr(8));
  } else if (startsWith(t, "import") && followedByBlank(t, 6)) {
    rest = trimmed(std::string_view(t).substr(6));
    size_t k = 0;
    while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t' || rest[k] == '(')) k++;
    // A program line may begin with the word import without being a directive, so unless a quote
    // follows, after optional opening parentheses, the line is left as program text and raises no
    // error.
    if (k >= rest.size() || rest[k] != '"') return BundleDirective{};
    d.kind = "import";
  } else if (t == ":>inc" || (startsWith(t, ":>inc") && followedByBlank(t, 5))) {
    d.kind = "inc";
    rest = trimmed(std::string_view(t).substr(5));
  } else {
    return d;
  }
  bool posix = dialect == dlPosix2018 || dialect == dlPosix2024;
  bool dorrik = dialect == dlDorrik || dialect == dlDorrikin;
  if (d.kind == "include" && (posix || dorrik))
    throw BundleError("@include is a gawk extension; use :>inc");
  if (d.kind == "import" && posix) throw BundleError("import is not POSIX; use :>inc");
  if (d.kind == "import" && dorrik) throw BundleError("import is not valid in dorrik; use :>inc");

  const std::string needsQuote = d.kind + " directive requires a quoted path";
  if (rest.empty()) throw BundleError(needsQuote);
  if (rest.back() == ';') rest = trimmed(std::string_view(rest).substr(0, rest.size() - 1));
  if (rest.empty()) throw BundleError(needsQuote);
  if (rest.front() == '(') {
    if (rest.back() != ')') throw BundleError("unterminated " + d.kind + " directive");
    rest = trimmed(std::string_view(rest).substr(1, rest.size() - 2));
    if (rest.empty()) throw BundleError(needsQuote);
  }
  // Catches a semicolon written inside the parentheses, as in ("x";) where the strip above sees
  // only the closing parenthesis.
  if (rest.back() == ';') rest = trimmed(std::string_view(rest).substr(0, rest.size() - 1));
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') throw BundleError(needsQuote);
  d.path = rest.substr(1, rest.size() - 2);
  return d;
}

std::string expandBundleSource(const std::string& text, const std::string& baseDir, VisitSets& sets,
                               bool bundling, Dialect dialect) {
  std::vector<std::string> lines = splitLines(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0) out += '\n';
    const std::string& line = lines[i];
    if (bundling) {
      std::string t = trimmed(line);
      // bundleDirective does not recognise :>ninc and would pass the line on as plain text,
      // leaving a bundle that still depends on another file.
      if (t == ":>ninc" || (startsWith(t, ":>ninc") && followedByBlank(t, 6)))
        throw BundleError(
            "bundle: :>ninc is namespaced and cannot be flattened textually; use :>inc");
    }
    BundleDirective d = bundleDirective(line, dialect);
    // Outside bundling a :>inc line stays in the text while @include and import are expanded.
    // bundleFile always expands with bundling on, so a :>inc inside an included file is flattened
    // even then.
    if (d.kind.empty() || (d.kind == "inc" && !bundling)) {
      out += line;
      continue;
    }
    std::string found = resolveIncludePath(baseDir, d.path);
    if (found.empty())
      throw BundleError("bundle: dependency file not found: '" + d.path + "' (from " + baseDir +
                        ")");
    out += bundleFile(found, sets, dialect);
  }
  return out;
}

std::string bundleFile(const std::string& path, VisitSets& sets, Dialect dialect) {
  // The canonical path makes two spellings of a path, or a symbolic link and its target, count as
  // one file. If realpath fails, the path as given is the key.
  std::string key = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    key = real;
    std::free(real);
  }
  if (sets.done.count(key)) return "";
  // A file in progress but not done is an ancestor of this one, so meeting it again is a cycle.
  // Two files that both include a third are no cycle: the second inclusion finds it done and
  // expands to nothing.
  if (sets.inProgress.count(key))
    throw BundleError("bundle: recursive dependency detected: '" + path + "'");
  sets.inProgress.insert(key);
  // Takes the key out of inProgress on every way out, including the throws below. key is declared
  // earlier and so outlives the reference held here.
  struct Leave {
    VisitSets& s;
    const std::string& k;
    ~Leave() { s.inProgress.erase(k); }
  } leave{sets, key};
  std::string text;
  int err = 0;
  if (!readWholeFile(path, text, err))
    throw BundleError("bundle: cannot read '" + path + "': " + std::strerror(err));
  recordSourceRead(path, text);
  std::string expanded = expandBundleSource(text, parentDirectory(path), sets, true, dialect);
  // Marked only after the expansion: if set earlier, a file that includes itself would be found
  // done and expand to nothing, and the cycle would go unreported.
  sets.done.insert(key);
  return expanded;
}

std::string scanSource(const std::string& text, const std::string& baseDir, Dialect dialect) {
  // Only these two words can start a directive that this mode expands, so text without either is
  // returned untouched. Text that does go through the expansion has its CR and CRLF endings turned
  // into '\n'.
  if (text.find("@include") == std::string::npos && text.find("import") == std::string::npos)
    return text;
  VisitSets sets;
  return expandBundleSource(text, baseDir, sets, false, dialect);
}

std::string fileOfLine(const SourceSegments& segments, int64_t line, int64_t& fileLine) {
  fileLine = line;
  const SourceSegment* in = nullptr;
  for (const SourceSegment& s : segments)
    if (s.firstLine <= line) in = &s;
  if (in == nullptr) return segments.empty() ? std::string() : segments.front().file;
  fileLine = line - in->firstLine + 1;
  return in->file;
}

namespace {

// A program image begins with its magic and a version word whose high byte
// is zero: no program text does.
bool looksLikeProgramImage(std::string_view text) {
  return text.size() >= 5 && text.substr(0, 4) == "DIMG" && text[4] == '\0';
}

// An image is not program text: say what it is and how to run what it was
// made from, rather than a lexer complaint about a raw byte.
[[noreturn]] void refuseProgramImage(const std::string& name, std::string_view bytes) {
  std::string source;
  try {
    ProgramImageRef image = deserializeProgramImage(bytes);
    if (!image->sourceFiles.empty()) source = image->sourceFiles.front().path;
    // The image keeps canonical paths; one below here reads better relative.
    const std::string here = currentDirectory() + "/";
    if (source.size() > here.size() && source.compare(0, here.size(), here) == 0)
      source.erase(0, here.size());
  } catch (const std::exception&) {
    // An image of another version still names nothing we can read.
  }
  std::string shown = name == "-" ? "standard input" : "'" + name + "'";
  writeStderrQuiet("ombrix: " + shown +
                   " is a program image (written by `ombrix image`), not program text; run "
                   "the program it was made from with `ombrix run " +
                   (source.empty() ? std::string("PROGRAM.drk") : source) +
                   "`, which starts from the image cache while its sources are unchanged\n");
  ombrixExitProcess(2);
}

}  // namespace

std::string readProgramSources(const CliOptions& opts, SourceSegments* segments) {
  if (opts.progFiles.empty()) {
    std::string base = currentDirectory();
    if (opts.bundle) {
      VisitSets sets;
      return expandBundleSource(opts.progText, base, sets, true, opts.dialect);
    }
    return scanSource(opts.progText, base, opts.dialect);
  }
  std::string out;
  int64_t line = 1;  // the line of `out` the next file starts on
  size_t counted = 0;
  for (size_t i = 0; i < opts.progFiles.size(); i++) {
    const std::string& f = opts.progFiles[i];
    if (i > 0) out += '\n';
    if (segments) {
      for (; counted < out.size(); counted++) line += out[counted] == '\n';
      segments->push_back(SourceSegment{f, line});
    }
    if (f == "-") {
      std::string text = readStdinWhole();
      if (looksLikeProgramImage(text)) refuseProgramImage(f, text);
      out += text;
    } else if (opts.bundle) {
      VisitSets sets;
      out += bundleFile(f, sets, opts.dialect);
    } else {
      std::string text;
      int err = 0;
      if (!readWholeFile(f, text, err)) {
        writeStderrQuiet("ombrix: can't read '" + f + "': " + std::strerror(err) + "\n");
        ombrixExitProcess(2);
      }
      if (looksLikeProgramImage(text)) refuseProgramImage(f, text);
      recordSourceRead(f, text);
      out += scanSource(text, parentDirectory(f), opts.dialect);
    }
  }
  return out;
}

std::string defaultBundlePath(const CliOptions& opts) {
  if (opts.progFiles.empty()) return "bundle.drk";
  const std::string& f = opts.progFiles[0];
  // "tools/a.drk" gives "tools/a.bundle.drk"; a name without the suffix keeps its whole length, so
  // "a.awk" gives "a.awk.bundle.drk".
  if (endsWith(f, ".drk")) return f.substr(0, f.size() - 4) + ".bundle.drk";
  return f + ".bundle.drk";
}

void writeBundle(const CliOptions& opts, const std::string& source) {
  if (opts.progFiles.size() >= 2) {
    writeStderrQuiet("ombrix: --bundle accepts one entry .drk file\n");
    ombrixExitProcess(2);
  }
  std::string outPath = opts.outFile.empty() ? defaultBundlePath(opts) : opts.outFile;
  std::string base =
      opts.progFiles.empty() ? currentDirectory() : parentDirectory(opts.progFiles[0]);
  // Parsed before the output is opened, because O_TRUNC empties an existing file: a bundle that
  // does not parse leaves the old one as it was.
  ParsedProgram pr = parseProgramText(source, opts.dialect, base, false, outPath);
  if (!pr.ok) {
    writeStderrQuiet("ombrix: --bundle produced invalid source: " + pr.message + "\n");
    ombrixExitProcess(1);
  }
  std::string text = source;
  if (text.empty() || text.back() != '\n') text += '\n';
  int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int err = 0;
  if (fd < 0) {
    err = errno;
  } else {
    const char* p = text.data();
    size_t n = text.size();
    while (n > 0 && err == 0) {
      ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        err = errno;
      else {
        p += w;
        n -= size_t(w);
      }
    }
    // Closing can report a write error that came late; it is kept only when no earlier error
    // explains the failure better.
    if (::close(fd) != 0 && err == 0) err = errno;
  }
  if (err != 0) {
    writeStderrQuiet("ombrix: --bundle: can't write '" + outPath + "': " + std::strerror(err) +
                     "\n");
    ombrixExitProcess(2);
  }
  ombrixExitProcess(0);
}

}  // namespace ombrix
