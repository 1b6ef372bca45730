// Record input under every RS mode, getline by name, close and system, and
// output redirections: the standard streams as our own descriptors, pipes
// to commands, and write errors that are reported instead of dropped.
#include "runtime/text/io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/system/capability.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {
namespace {

using Records = std::vector<std::string>;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = "/tmp/ombrix-io-test-XXXXXX";
    // mkdtemp fills in the X's in place, so tmpl holds the real name afterwards.
    char* d = ::mkdtemp(tmpl.data());
    EXPECT_NE(d, nullptr);
    path_ = tmpl;
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Writes through a raw descriptor, so the content is in the file when the path is returned, with
  // no buffer of the runtime in between.
  std::string file(const std::string& name, const std::string& content) const {
    std::string p = path_ + "/" + name;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    ::close(fd);
    return p;
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Reads past the runtime's own buffers, so the tests see what has really reached the file. A file
// that cannot be opened gives "<missing>", which differs from an empty one.
std::string readFile(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char buf[4096];
  ssize_t r;
  while ((r = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(r));
  ::close(fd);
  return out;
}

// Reads from where the source stands to its end and leaves it open. The read that returns false
// must also leave the record empty.
Records readAll(GetlineSource* src, std::string_view rs) {
  Records out;
  Str rec;
  while (readRecordInto(src, rs, rec)) out.emplace_back(rec.view());
  EXPECT_TRUE(rec.empty());
  return out;
}

Records readFileRecords(const std::string& content, std::string_view rs) {
  TempDir dir;
  Ref<GetlineSource> src = openGetlineFile(dir.file("in", content));
  EXPECT_TRUE(src);
  Records r = readAll(src.get(), rs);
  EXPECT_EQ(closeGetlineSource(src.get()), 0);
  return r;
}

struct RecordCase {
  const char* rs;
  std::string input;
  Records expected;
};

// A separator at the very end closes the last record and starts no empty one: "a;;b;" gives three
// records, not four. Under newline and in paragraph mode a CR before the newline is dropped, while
// "a\rb" keeps its CR. Under ";" a newline is plain data. A line holding a space is not blank, so
// it does not part paragraphs.
TEST(RecordInput, RecordsOfAnOrdinaryFile) {
  // An empty regex match does not split, so "x*" leaves "abc" whole, and "^x" matches at the start
  // of the input alone: "xaxb" gives "" and "axb".
  const RecordCase cases[] = {
      {"\n", "", {}},
      {"\n", "a", {"a"}},
      {"\n", "a\r\nb\r\n", {"a", "b"}},
      {"\n", "a\rb\n", {"a\rb"}},
      {"\n", "\n\n", {"", ""}},
      {"", "\n\nA\nB\n\n\n\nC\n", {"A\nB", "C"}},
      {"", "\n\n\n", {}},
      {"", "a\n \nb\n", {"a\n \nb"}},
      {"", "a\r\n\r\nb\r\n", {"a", "b"}},
      {";", "a;;b;", {"a", "", "b"}},
      {";", "a;b\n", {"a", "b\n"}},
      {";", "", {}},
      {"[,;]+", "a,;b,", {"a", "b"}},
      {"x*", "abc", {"abc"}},
      {"ab", "1ab2abab3", {"1", "2", "", "3"}},
      {"^x", "xaxb", {"", "axb"}},
  };
  for (const RecordCase& c : cases)
    EXPECT_EQ(readFileRecords(c.input, c.rs), c.expected) << "RS=" << c.rs << " on " << c.input;
}

TEST(RecordInput, SingleByteRsOnACommandIsReadAsItComes) {
  Ref<GetlineSource> src = openGetlineCommand("printf 'x;y'");
  ASSERT_TRUE(src);
  EXPECT_EQ(readAll(src.get(), ";"), (Records{"x", "y"}));
  EXPECT_FALSE(src->regexBuffered);
  EXPECT_EQ(closeGetlineSource(src.get()), 0);
}

TEST(RecordInput, InteractiveInputGivesEachRecordOnceComplete) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Ref<GetlineSource> src = wrapOpenFile(fds[0], "pipe");
  Str rec;
  // The writer stays open: a reader that waited for the end would hang here.
  ASSERT_EQ(::write(fds[1], "a\nb;c", 5), 5);
  ASSERT_TRUE(readRecordInto(src.get(), "\n", rec));
  EXPECT_EQ(rec.view(), "a");
  // Its ";" has arrived, so "b" is complete even though "c" may still grow.
  ASSERT_TRUE(readRecordInto(src.get(), ";", rec));
  EXPECT_EQ(rec.view(), "b");  // a FIFO operand in buffered form still streams
  ::close(fds[1]);
  ASSERT_TRUE(readRecordInto(src.get(), ";", rec));
  EXPECT_EQ(rec.view(), "c");
  EXPECT_FALSE(readRecordInto(src.get(), ";", rec));
  EXPECT_EQ(closeGetlineSource(src.get()), 0);
}

TEST(RecordInput, RegexRsOnACommandWaitsForItsEnd) {
  // The joined output is "a12b345c". A run of digits that reaches the end of what has arrived
  // could still grow, so the reader needs the end of input to be sure of a match.
  Ref<GetlineSource> src = openGetlineCommand("printf a12b; printf 345c");
  EXPECT_EQ(readAll(src.get(), "[0-9]+"), (Records{"a", "b", "c"}));
  EXPECT_EQ(closeGetlineSource(src.get()), 0);
}

TEST(RecordInput, RecordsLongerThanTheBufferAndAcrossRefills) {
  std::string big(300000, 'q');
  std::string input;
  Records expected;
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 96, so buffer boundaries fall at changing places in the lines, and
    // empty records are covered too.
    std::string line(size_t(i % 97), char('a' + i % 26));
    input += line + "\n";
    expected.push_back(line);
  }
  // A record of 300000 bytes has to be pieced together over several reads, and "tail" ends without
  // a newline.
  input += big + "\n" + "tail";
  expected.push_back(big);
  expected.push_back("tail");
  EXPECT_EQ(readFileRecords(input, "\n"), expected);
  // The same through a pipe, whose reads come in small pieces.
  TempDir dir;
  std::string path = dir.file("in", input);
  Ref<GetlineSource> src = openGetlineCommand("cat '" + path + "'");
  EXPECT_EQ(readAll(src.get(), "\n"), expected);
  EXPECT_EQ(closeGetlineSource(src.get()), 0);
}

TEST(RecordInput, ParagraphAndByteRecordsAcrossRefills) {
  std::string input;
  Records paragraphs;
  for (int i = 0; i < 5000; ++i) {
    std::string p = "p" + std::to_string(i) + "\nline " + std::string(size_t(i % 50), 'z');
    // One newline ends the last line and two more make blank lines, a single separator however
    // many there are.
    input += p + "\n\n\n";
    paragraphs.push_back(p);
  }
  EXPECT_EQ(readFileRecords(input, ""), paragraphs);
  // Buffered paragraph form: a first record under ";" switches the file.
  TempDir dir;
  // The records after "head;" must come out just as they do in the pass above, which starts in
  // paragraph mode.
  Ref<GetlineSource> src = openGetlineFile(dir.file("in", "head;" + input));
  Str rec;
  ASSERT_TRUE(readRecordInto(src.get(), ";", rec));
  EXPECT_EQ(rec.view(), "head");
  EXPECT_EQ(readAll(src.get(), ""), paragraphs);
}

TEST(RecordInput, RegexRsThenNewlineReadsOnFromTheBuffer) {
  TempDir dir;
  Ref<GetlineSource> src = openGetlineFile(dir.file("in", "a,b\r\nc"));
  Str rec;
  ASSERT_TRUE(readRecordInto(src.get(), "[,;]+", rec));
  EXPECT_EQ(rec.view(), "a");
  EXPECT_TRUE(src->regexBuffered);
  // The switch to newline takes up the buffered text after the comma and still drops the CR of
  // "b\r\n".
  EXPECT_EQ(readAll(src.get(), "\n"), (Records{"b", "c"}));
}

// A final CR with no newline after it stays in the record, whether the line
// reader or the buffered reader (after a first record under another RS)
// reads it, and through a pipe (commands are read as they come) alike.
TEST(RecordInput, FinalCarriageReturnReadsTheSameOnEveryPath) {
  EXPECT_EQ(readFileRecords("a\r", "\n"), (Records{"a\r"}));
  EXPECT_EQ(readFileRecords("a\r\nb\r", "\n"), (Records{"a", "b\r"}));
  TempDir dir;
  Ref<GetlineSource> file = openGetlineFile(dir.file("in", "x;a\r"));
  Ref<GetlineSource> pipe = openGetlineCommand("printf 'x;a\\r'");
  for (GetlineSource* src : {file.get(), pipe.get()}) {
    Str rec;
    ASSERT_TRUE(readRecordInto(src, ";", rec));
    EXPECT_EQ(rec.view(), "x");
    EXPECT_EQ(readAll(src, "\n"), (Records{"a\r"})) << (src == pipe.get() ? "pipe" : "file");
  }
  closeGetlineSource(pipe.get());
}

// A paragraph is known to be over once blank lines are followed by another line, so the reader has
// by then taken in a line of the next record. It must hand that line back for whatever RS comes
// next.
TEST(RecordInput, HeldBackParagraphLineStartsTheNextRecord) {
  TempDir dir;
  Ref<GetlineSource> src = openGetlineFile(dir.file("in", "p\n\nx;y\nrest;tail"));
  Str rec;
  ASSERT_TRUE(readRecordInto(src.get(), "", rec));
  EXPECT_EQ(rec.view(), "p");
  // The held-back "x;y" is split at its ";", and its second half joins the next line: "y\nrest".
  EXPECT_EQ(readAll(src.get(), ";"), (Records{"x", "y\nrest", "tail"}));

  // The looked-ahead line goes back as its bytes were: its CR, and no
  // newline where the input had none.
  Ref<GetlineSource> src3 = openGetlineFile(dir.file("in3", "p\n\nq\r\n;r\r"));
  ASSERT_TRUE(readRecordInto(src3.get(), "", rec));
  EXPECT_EQ(rec.view(), "p");
  EXPECT_EQ(readAll(src3.get(), ";"), (Records{"q\r\n", "r\r"}));
  Ref<GetlineSource> src4 = openGetlineFile(dir.file("in4", "p\n\n\nq"));
  ASSERT_TRUE(readRecordInto(src4.get(), "", rec));
  // An added newline would show here as "q\n".
  EXPECT_EQ(readAll(src4.get(), ";"), (Records{"q"}));

  // Under RS newline the held-back line is delivered as it was read.
  Ref<GetlineSource> src2 = openGetlineFile(dir.file("in2", "A\n\nB\nC"));
  ASSERT_TRUE(readRecordInto(src2.get(), "", rec));
  EXPECT_EQ(rec.view(), "A");
  EXPECT_EQ(readAll(src2.get(), "\n"), (Records{"B", "C"}));
}

TEST(RecordInput, MultiCharacterRsRefusedInPosixDialects) {
  TempDir dir;
  Ref<GetlineSource> src = openGetlineFile(dir.file("in", "1ab2"));
  // With the flag set, "ab" is refused by an exception and not taken as a regex. The flag outlives
  // the source, so it is cleared at the end for the regex tests that share this thread.
  setStrictSingleCharRs(true);
  Str rec;
  try {
    readRecordInto(src.get(), "ab", rec);
    ADD_FAILURE() << "no refusal";
  } catch (const AwkFatalError& e) {
    EXPECT_STREQ(e.what(),
                 "ombrix: multi-character RS (\"ab\") is a gawk/mawk regex-RS extension, not "
                 "POSIX (PROJECT.md Section 3); use a single-character RS, or RS=\"\" for "
                 "paragraph mode");
  }
  // The flag is per thread: another thread's runtime is not affected.
  bool otherStrict = true;
  // Starting from true, the value turns false only if the new thread reads its own flag.
  std::thread([&] { otherStrict = strictSingleCharRs(); }).join();
  EXPECT_FALSE(otherStrict);
  EXPECT_EQ(closeGetlineSource(src.get()), 0);
  EXPECT_FALSE(readRecordInto(src.get(), "ab", rec));  // closed: no message
  setStrictSingleCharRs(false);
  EXPECT_FALSE(strictSingleCharRs());
}

TEST(RecordInput, StandardInputIsSharedAndSurvivesClose) {
  int saved = ::dup(0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text = "l1\nl2\nl3\n";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  ::close(fds[1]);
  ::dup2(fds[0], 0);
  ::close(fds[0]);

  Ref<GetlineSource> a = wrapStdin();
  Str rec;
  ASSERT_TRUE(readRecordInto(a.get(), "\n", rec));
  EXPECT_EQ(rec.view(), "l1");
  EXPECT_EQ(closeGetlineSource(a.get()), 0);
  EXPECT_EQ(closeGetlineSource(a.get()), -1);
  EXPECT_FALSE(readRecordInto(a.get(), "\n", rec));
  // The first read may take in all three lines at once. That "l2" comes next shows the buffered
  // text belongs to the shared stream and not to the closed source.
  Ref<GetlineSource> b = wrapStdin();
  ASSERT_TRUE(readRecordInto(b.get(), "\n", rec));
  EXPECT_EQ(rec.view(), "l2");
  // getline "-" reads the same stream.
  InputTable table;
  GetlineResult r = awkGetlineFile(table, "-", "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record.view(), "l3");
  EXPECT_EQ(awkGetlineFile(table, "-", "\n").status, 0);
  closeInputTable(table);
  EXPECT_EQ(::fcntl(0, F_GETFD), 0);  // closing never closes descriptor 0

  ::dup2(saved, 0);
  ::close(saved);
}

TEST(RecordInput, ReadErrorsAreReportedNotTakenForEndOfInput) {
  TempDir dir;
  std::string d = dir.path("");
  // The four values take the newline, single-byte, regex and paragraph ways of reading. Opening a
  // directory works and the read fails, and that failure must surface in each of them.
  for (const char* rs : {"\n", ";", "a+", ""}) {
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Ref<GetlineSource> src = wrapOpenFile(fd, "somedir");
    Str rec;
    try {
      readRecordInto(src.get(), rs, rec);
      ADD_FAILURE() << "no error for RS=" << rs;
    } catch (const AwkFatalError& e) {
      EXPECT_STREQ(e.what(), "ombrix: somedir: Is a directory");
    }
    closeGetlineSource(src.get());
  }
  // getline from a directory: cannot be opened as input.
  InputTable table;
  // By name the directory is refused at opening, with -1 and no table entry, instead of ending the
  // run.
  EXPECT_EQ(awkGetlineFile(table, d, "\n").status, -1);
  EXPECT_TRUE(table.empty());
}

TEST(RecordInput, CommandStatusAtClose) {
  // A command killed by a signal gives 128 plus its number: 128 + 15 = 143. In the shell, $$ is
  // its own process id.
  struct {
    const char* cmd;
    int status;
  } cases[] = {{"exit 3", 3}, {"kill -15 $$", 143}, {"echo hi", 0}};
  for (const auto& c : cases) {
    Ref<GetlineSource> src = openGetlineCommand(c.cmd);
    ASSERT_TRUE(src);
    readAll(src.get(), "\n");
    EXPECT_EQ(closeGetlineSource(src.get()), c.status) << c.cmd;
    EXPECT_EQ(closeGetlineSource(src.get()), -1);
  }
  // Closing before the end: the command gets a broken pipe, not a hang.
  Ref<GetlineSource> yes = openGetlineCommand("yes");
  Str rec;
  ASSERT_TRUE(readRecordInto(yes.get(), "\n", rec));
  EXPECT_EQ(rec.view(), "y");
  // yes never ends by itself; it dies of SIGPIPE, number 13, once the read end is closed, giving
  // 141.
  EXPECT_EQ(closeGetlineSource(yes.get()), 128 + 13);
}

TEST(GetlineByName, FileOpensWhenItAppearsAndRereadsAfterClose) {
  TempDir dir;
  std::string p = dir.path("late");
  InputTable in, cmds;
  OutputTable outF, outP;
  EXPECT_EQ(awkGetlineFile(in, p, "\n").status, -1);
  // No entry is kept for a failed open, so the next call tries the name again.
  EXPECT_TRUE(in.empty());
  dir.file("late", "one\ntwo\n");
  GetlineResult r = awkGetlineFile(in, p, "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record.view(), "one");
  r = awkGetlineFile(in, p, "\n");
  EXPECT_EQ(r.record.view(), "two");
  EXPECT_EQ(awkGetlineFile(in, p, "\n").status, 0);
  // The source stays in the table at its end and keeps giving 0. Closing removes it, and the next
  // call opens the file from the start.
  EXPECT_EQ(awkGetlineFile(in, p, "\n").status, 0);
  EXPECT_EQ(awkClose(p, in, cmds, outF, outP), 0);
  EXPECT_EQ(awkGetlineFile(in, p, "\n").record.view(), "one");
}

TEST(GetlineByName, CommandsAndMissingCommands) {
  InputTable cmds;
  GetlineResult r = awkGetlineCommand(cmds, "echo a; echo b", "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record.view(), "a");
  // The command text is the key, so the same text goes on reading the running command instead of
  // starting it again.
  EXPECT_EQ(awkGetlineCommand(cmds, "echo a; echo b", "\n").record.view(), "b");
  EXPECT_EQ(awkGetlineCommand(cmds, "echo a; echo b", "\n").status, 0);
  InputTable in;
  OutputTable outF, outP;
  EXPECT_EQ(awkClose("echo a; echo b", in, cmds, outF, outP), 0);
  // The shell itself starts, so getline finds an empty output, status 0, and not a failure. The
  // shell's 127 for an unknown command shows at the close.
  EXPECT_EQ(awkGetlineCommand(cmds, "ombrix_no_such_command_x 2>/dev/null", "\n").status, 0);
  EXPECT_EQ(awkClose("ombrix_no_such_command_x 2>/dev/null", in, cmds, outF, outP), 127);
}

TEST(GetlineByName, CloseTakesOneStreamAtATime) {
  TempDir dir;
  std::string p = dir.file("both", "r1\n");
  InputTable in, cmds;
  OutputTable outF, outP;
  ASSERT_EQ(awkGetlineFile(in, p, "\n").status, 1);
  Ref<OutputHandle> h = openOutputFile(p, true);
  ASSERT_TRUE(h);
  // openOutputFile returns a handle without entering it in a table, so the test adds the entry
  // that awkClose looks up by name.
  outF.push_back({p, h});
  writeRecord(h.get(), "w1\n");
  // The name is open for reading and for writing. The first close takes the input, the second the
  // output, and the third finds nothing and gives -1.
  EXPECT_EQ(awkClose(p, in, cmds, outF, outP), 0);
  EXPECT_TRUE(in.empty());
  EXPECT_EQ(outF.size(), 1u);
  EXPECT_EQ(awkClose(p, in, cmds, outF, outP), 0);
  EXPECT_TRUE(outF.empty());
  EXPECT_EQ(readFile(p), "r1\nw1\n");
  EXPECT_EQ(awkClose(p, in, cmds, outF, outP), -1);
}

TEST(GetlineByName, OpeningForReadingFlushesOutputFiles) {
  TempDir dir;
  std::string p = dir.path("out");
  Ref<OutputHandle> h = openOutputFile(p, false);
  writeRecord(h.get(), "written\n");
  EXPECT_EQ(readFile(p), "");  // an ordinary file is buffered
  InputTable in;
  // Opening p for reading must first push out the buffered text; otherwise the file would still be
  // empty and the status 0.
  GetlineResult r = awkGetlineFile(in, p, "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record.view(), "written");
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  EXPECT_EQ(closeOutputHandle(h.get()), -1);
  closeInputTable(in);
}

TEST(OutputRedirection, TruncateAppendAndReopen) {
  TempDir dir;
  std::string p = dir.file("f", "old\n");
  Ref<OutputHandle> h = openOutputFile(p, false);
  writeRecord(h.get(), "a\n");
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  h = openOutputFile(p, true);
  writeRecord(h.get(), "b\n");
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  EXPECT_EQ(readFile(p), "a\nb\n");
  EXPECT_FALSE(openOutputFile(dir.path("no/such/dir"), false));
  // A name with a NUL byte is refused, not cut short.
  std::string nul = dir.path("f") + std::string(1, '\0') + "x";
  EXPECT_FALSE(openOutputFile(nul, false));
  InputTable in;
  EXPECT_EQ(awkGetlineFile(in, nul, "\n").status, -1);
  EXPECT_EQ(readFile(p), "a\nb\n");
}

TEST(OutputRedirection, WhenBufferedOutputReachesItsFile) {
  TempDir dir;
  std::string p = dir.path("buffered");
  Ref<OutputHandle> h = openOutputFile(p, false);
  EXPECT_FALSE(h->autoFlush);
  writeRecord(h.get(), "1\n");
  EXPECT_EQ(readFile(p), "");
  // The name matches no open file, yet h is flushed.
  awkFflush("any name");
  EXPECT_EQ(readFile(p), "1\n");
  writeRecord(h.get(), "2\n");
  Ref<GetlineSource> cmd = openGetlineCommand("cat '" + p + "'");  // a command start
  EXPECT_EQ(readAll(cmd.get(), "\n"), (Records{"1", "2"}));
  EXPECT_EQ(closeGetlineSource(cmd.get()), 0);
  EXPECT_EQ(closeOutputHandle(h.get()), 0);

  // Under /dev/ every write goes out at once.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Ref<OutputHandle> d = openOutputFile("/dev/fd/" + std::to_string(fds[1]), false);
  EXPECT_TRUE(d->autoFlush);
  writeRecord(d.get(), "now\n");
  char buf[8];
  // The handle is still open here, so without the flush at each write this read would wait for
  // ever.
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 4);
  EXPECT_EQ(closeOutputHandle(d.get()), 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

// The command writes to our own descriptors: all of a copying command's
// output arrives, whatever a pipe holds, and its standard error too.
TEST(OutputRedirection, PipeCommandWritesToOurStreams) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // cat runs until its input ends, then echo runs, so the close has to end the input and wait for
  // the command before the captured text is fetched.
  Ref<OutputHandle> h = openOutputPipe("cat; echo err >&2");
  ASSERT_TRUE(h);
  // A negative captureOut means that no output is collected: the command writes to descriptor 1
  // directly.
  EXPECT_LT(h->captureOut, 0);
  std::string expected;
  std::string line(99, 'x');
  line += "\n";
  for (int i = 0; i < 20000; ++i) {  // far more than a pipe holds
    writeRecord(h.get(), line);
    expected += line;
  }
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.size(), expected.size());
  // EXPECT_TRUE keeps two texts of 2000000 bytes out of the failure message.
  EXPECT_TRUE(out == expected);
  EXPECT_EQ(err, "err\n");
}

// Text printed before the command starts comes before the command's output.
TEST(OutputRedirection, PipeStartFlushesStandardOutput) {
  testing::internal::CaptureStdout();
  writeStdout("first\n");
  Ref<OutputHandle> h = openOutputPipe("cat");
  ASSERT_TRUE(h);
  writeRecord(h.get(), "second\n");
  // The close waits for cat to finish, which puts "second" ahead of "third".
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  writeStdout("third\n");
  flushStdout();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\nsecond\nthird\n");
}

TEST(OutputRedirection, CollectedPipeOutputReachesStdoutAtClose) {
  testing::internal::CaptureStdout();
  Ref<OutputHandle> h = openOutputPipe("cat; echo err >&2", true);
  ASSERT_TRUE(h);
  std::string expected;
  std::string line(99, 'x');
  line += "\n";
  for (int i = 0; i < 20000; ++i) {  // far more than a pipe holds
    // cat copies as it reads. If its output sat in a full pipe until the close, cat would stop
    // reading and both sides would wait for each other.
    writeRecord(h.get(), line);
    expected += line;
  }
  // This capture starts after the command did, so "err" can land here only if the close passes on
  // the collected standard error.
  testing::internal::CaptureStderr();
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
  EXPECT_EQ(err, "err\n");
}

TEST(OutputRedirection, PipeAndSystemStatuses) {
  Ref<OutputHandle> h = openOutputPipe("cat >/dev/null; exit 1");
  writeRecord(h.get(), "x\n");
  EXPECT_EQ(closeOutputHandle(h.get()), 1);
  EXPECT_EQ(closeOutputHandle(nullptr), -1);
  EXPECT_EQ(awkSystem("kill -9 $$"), 137);
  EXPECT_EQ(awkSystem("exit 4"), 4);
  EXPECT_EQ(awkSystem("true"), 0);
  // A command started by system sees text printed before it.
  TempDir dir;
  std::string p = dir.path("order");
  Ref<OutputHandle> f = openOutputFile(p, false);
  writeRecord(f.get(), "first\n");
  // The shell appends, so text still buffered at this point would end up after "second".
  awkSystem("echo second >> '" + p + "'");
  EXPECT_EQ(closeOutputHandle(f.get()), 0);
  EXPECT_EQ(readFile(p), "first\nsecond\n");
}

TEST(OutputRedirection, StandardStreamsAreOurOwnDescriptors) {
  testing::internal::CaptureStdout();
  Ref<OutputHandle> h = openOutputFile("/dev/stdout", false);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->autoFlush);
  writeStdout("a\n");
  // The pending "a" has to go out before "b", though the two are written by different calls.
  writeRecord(h.get(), "b\n");
  writeStdout("c\n");
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  flushStdout();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\nb\nc\n");
  EXPECT_EQ(::fcntl(1, F_GETFD), 0);  // still open after close

  testing::internal::CaptureStderr();
  Ref<OutputHandle> e = openOutputFile("/dev/stderr", false);
  writeRecord(e.get(), "to stderr\n");
  EXPECT_EQ(closeOutputHandle(e.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}

// Standard output from several threads at once: every write stays whole,
// across many buffer fills, with one-piece and two-piece writes mixed.
TEST(OutputRedirection, ConcurrentStandardOutputKeepsWritesWhole) {
  testing::internal::CaptureStdout();
  constexpr int kThreads = 4, kLines = 20000;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([t] {
      // Each thread has its own length of dots, 0, 7, 14 or 21, so a line mixed from two threads
      // would not match.
      std::string line = "thread-" + std::to_string(t) + std::string(size_t(t) * 7, '.');
      for (int i = 0; i < kLines; ++i) {
        // The two-piece form has to be one unit, or another thread's text could slip in between
        // the line and its newline.
        if (i % 2)
          writeStdout(line, "\n");
        else
          writeStdout(line + "\n");
      }
    });
  }
  for (std::thread& th : ts) th.join();
  flushStdout();
  std::string out = testing::internal::GetCapturedStdout();
  int counts[kThreads] = {};
  size_t lines = 0;
  for (size_t p = 0; p < out.size();) {
    size_t q = out.find('\n', p);
    ASSERT_NE(q, std::string::npos);
    std::string l = out.substr(p, q - p);
    ASSERT_EQ(l.rfind("thread-", 0), 0u) << l;
    // "thread-" has seven characters, so index 7 is the thread's digit.
    int t = l[7] - '0';
    ASSERT_EQ(l, "thread-" + std::to_string(t) + std::string(size_t(t) * 7, '.'));
    ++counts[t];
    ++lines;
    p = q + 1;
  }
  EXPECT_EQ(lines, size_t(kThreads * kLines));
  for (int c : counts) EXPECT_EQ(c, kLines);
}

TEST(OutputRedirection, DevFdIsADuplicate) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string name = "/dev/fd/" + std::to_string(fds[1]);
  Ref<OutputHandle> h = openOutputFile(name, false);
  ASSERT_TRUE(h);
  writeRecord(h.get(), "via fd\n");
  EXPECT_EQ(closeOutputHandle(h.get()), 0);
  EXPECT_EQ(::fcntl(fds[1], F_GETFD) >= 0, true);  // ours, not the handle's
  ::close(fds[1]);
  char buf[64];
  ssize_t r = ::read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, size_t(r > 0 ? r : 0)), "via fd\n");

  // And for getline.
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "in1\n", 4), 4);
  ::close(fds[1]);
  InputTable in;
  GetlineResult g = awkGetlineFile(in, "/dev/fd/" + std::to_string(fds[0]), "\n");
  EXPECT_EQ(g.status, 1);
  EXPECT_EQ(g.record.view(), "in1");
  closeInputTable(in);
  EXPECT_GE(::fcntl(fds[0], F_GETFD), 0);
  ::close(fds[0]);
  // 987 is taken to be a number that is not open, so there is nothing to duplicate.
  EXPECT_FALSE(openOutputFile("/dev/fd/987", false));
}

TEST(OutputErrors, FullDiskEndsTheRunAtTheFirstFailedWrite) {
  TempDir dir;
  std::string p = dir.path("before");
  // The statement runs in a child process, because the failure ends the run. Status 2 comes from
  // the runtime, while 5 and 4 would tell that the open failed or that the write returned.
  EXPECT_EXIT(
      {
        writeRecord(openOutputFile(p, false).get(), "kept\n");
        Ref<OutputHandle> h = openOutputFile("/dev/full", false);
        if (!h) _exit(5);
        writeRecord(h.get(), "lost\n");
        _exit(4);  // the write must not return
      },
      testing::ExitedWithCode(2), "^ombrix: /dev/full: No space left on device\n$");
  // The files written before the failure keep their text.
  EXPECT_EQ(readFile(p), "kept\n");
}

TEST(OutputErrors, FullDiskAtCloseEndsTheRun) {
  TempDir dir;
  std::string p = dir.path("buffered");
  // The write itself succeeds into the buffer, and the error appears when the close writes the
  // text out.
  EXPECT_EXIT(
      {
        Ref<OutputHandle> h = openOutputFile(p, false);
        writeRecord(h.get(), "held in the buffer\n");
        // The file's descriptor now points at the full device.
        int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, h->writer->fd());
        closeOutputHandle(h.get());
        _exit(4);
      },
      testing::ExitedWithCode(2), "No space left on device\n$");
}

// A command that stops reading was done with its input: the rest is
// dropped without a message or a failed status; close gives its status.
TEST(OutputErrors, ClosedPipeOfACommandIsDroppedQuietly) {
  initIoModule();  // SIGPIPE ignored, as at every start-up
  testing::internal::CaptureStderr();
  Ref<OutputHandle> h = openOutputPipe("exit 3");
  ASSERT_TRUE(h);
  // More than a pipe holds: the write waits until the command is gone.
  writeRecord(h.get(), std::string(1 << 20, 'x'));
  // The reader is gone for certain by now, so this write too must be dropped and not raise an
  // error.
  writeRecord(h.get(), "more");
  EXPECT_EQ(closeOutputHandle(h.get()), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(outputFailed());
}

TEST(OutputErrors, BrokenStandardOutputEndsTheRunQuietly) {
  initIoModule();
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) _exit(1);
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        try {
          // The pipe has no reader, so the output fails with EPIPE. The catch block turns the
          // StdoutClosed raised for it into status 7; status 2 would mean that nothing was raised.
          writeStdout("x\n");
          flushStdout();
        } catch (const StdoutClosed&) {
          writeStdout("dropped\n");  // no second raise, no message
          flushStdout();
          _exit(7);
        }
        _exit(2);
      },
      testing::ExitedWithCode(7), "^$");
}

TEST(OutputErrors, FullStandardOutputEndsTheRun) {
  initIoModule();
  EXPECT_EXIT(
      {
        int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, 1);
        writeStdout("x\n");
        flushStdout();
        _exit(4);  // the flush must not return
      },
      testing::ExitedWithCode(2), "^ombrix: standard output: No space left on device\n$");
  // More than the buffer holds fails in the write itself.
  EXPECT_EXIT(
      {
        int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, 1);
        for (int i = 0; i < 100000; ++i) writeStdout("a line of text\n");
        _exit(4);
      },
      testing::ExitedWithCode(2), "^ombrix: standard output: No space left on device\n$");
}

TEST(OutputErrors, TextLeftAtExitIsFlushedOrTheStatusFails) {
  initIoModule();
  // std::exit runs the exit handlers, where the pending text is flushed. That flush fails, so the
  // status becomes 2 in spite of the 0 asked for.
  EXPECT_EXIT(
      {
        int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, 1);
        writeStdout("never flushed by the program\n");
        std::exit(0);
      },
      testing::ExitedWithCode(2), "ombrix: standard output: No space left on device");
  // An unclosed redirection still reaches its file.
  TempDir dir;
  std::string p = dir.path("unclosed");
  // The second open appends to the file that the first one made. Neither handle is closed by the
  // program, and the text must reach the file all the same.
  EXPECT_EXIT(
      {
        openOutputFile(p, false);
        writeRecord(openOutputFile(p, true).get(), "kept\n");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(readFile(p), "kept\n");
}

TEST(OutputRedirection, CommandsNeedTheProcessCapability) {
  // The text is matched as a regular expression, hence the escaped parentheses.
  const char* denied = "^ombrix: capability denied: proc \\(no granted capability\\)\n$";
  // The scope grants capFs alone, so starting a command ends the run with status 2 before the
  // _exit(0) is reached.
  EXPECT_EXIT(
      {
        capabilityScopePush(capFs);
        openOutputPipe("true");
        _exit(0);
      },
      testing::ExitedWithCode(2), denied);
  EXPECT_EXIT(
      {
        capabilityScopePush(capFs);
        InputTable cmds;
        awkGetlineCommand(cmds, "true", "\n");
        _exit(0);
      },
      testing::ExitedWithCode(2), denied);
  // With capProc granted the command runs, and its status 5 becomes that of the child process.
  EXPECT_EXIT(
      {
        capabilityScopePush(capProc);
        _exit(awkSystem("exit 5"));
      },
      testing::ExitedWithCode(5), "");
}

TEST(GetlineByName, StandardStreamNamesAreOurDescriptors) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Standard output is put back right after the read, before the checks may need it for their
  // messages.
  int saved = ::dup(1);
  ::dup2(fds[0], 1);  // reading "/dev/stdout" reads a duplicate of fd 1
  ASSERT_EQ(::write(fds[1], "from fd1\n", 9), 9);
  InputTable in;
  // The writer fds[1] is still open, so the line has to be given as soon as its newline has come.
  GetlineResult r = awkGetlineFile(in, "/dev/stdout", "\n");
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record.view(), "from fd1");
  closeInputTable(in);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace ombrix
