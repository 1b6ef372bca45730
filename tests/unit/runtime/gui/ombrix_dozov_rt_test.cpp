// The GUI runtime on the mock backend: window slots and sizes, the drawing
// commands and their clipping, text, event rings, hashes and snapshots.
#include "runtime/gui/ombrix_dozov_rt.h"

#include "runtime/gui/gui_state.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class GuiTest : public ::testing::Test {
 protected:
  // Window slots are process-wide, so leftovers are closed first. The order matters: a backend
  // switch is refused while a window is open.
  void SetUp() override {
    for (int i = 1; i <= 8; ++i) ombrix_gui_close(i);
    ASSERT_EQ(ombrix_gui_use("mock"), 1);
  }
  void TearDown() override {
    for (int i = 1; i <= 8; ++i) ombrix_gui_close(i);
  }
};

TEST_F(GuiTest, OpenDefaultsAndSlots) {
  // A width and height of 0 select the default size of 640 by 400.
  int w = ombrix_gui_open("t", 0, 0);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(ombrix_gui_width(w), 640);
  EXPECT_EQ(ombrix_gui_height(w), 400);
  EXPECT_STREQ(ombrix_gui_capabilities(), "mock,raster");
  // Slots run from 1 to 8, so with slot 1 taken this fills the table and the next open returns 0,
  // which is never a valid window number.
  for (int i = 2; i <= 8; ++i) EXPECT_EQ(ombrix_gui_open("t", 2, 2), i);
  EXPECT_EQ(ombrix_gui_open("t", 2, 2), 0);
  EXPECT_STREQ(ombrix_gui_error(), "gui: too many windows");
  EXPECT_EQ(ombrix_gui_close(3), 1);
  // The freed number 3 is handed out again, so a window number kept after its close may later name
  // a different window.
  EXPECT_EQ(ombrix_gui_open("t", 2, 2), 3);
  EXPECT_EQ(ombrix_gui_close(9), 0);
  EXPECT_EQ(ombrix_gui_width(0), 0);
}

TEST_F(GuiTest, TooLargeAndBackendSwitch) {
  EXPECT_EQ(ombrix_gui_open("t", 20000, 10), 0);
  EXPECT_STREQ(ombrix_gui_error(), "gui: out of memory");
  // Getting slot 1 here also shows that the failed open above used up no slot.
  ASSERT_EQ(ombrix_gui_open("t", 4, 4), 1);
  EXPECT_EQ(ombrix_gui_use("x11"), 0);
  EXPECT_STREQ(ombrix_gui_error(), "cannot switch GUI backend: windows are open");
  // The name is checked before the open windows are: even with a window open, an unknown backend
  // gets its own message.
  EXPECT_EQ(ombrix_gui_use("qt"), 0);
  EXPECT_STREQ(ombrix_gui_error(), "unknown GUI backend: qt");
}

TEST_F(GuiTest, NoneBackendRefuses) {
  ASSERT_EQ(ombrix_gui_use("none"), 1);
  EXPECT_STREQ(ombrix_gui_backend(), "none");
  // The message box reports refusal with -1, while open reports it with 0.
  EXPECT_EQ(ombrix_gui_message_box("t", "x", 0), -1);
  EXPECT_EQ(ombrix_gui_open("t", 1, 1), 0);
  EXPECT_STREQ(ombrix_gui_capabilities(), "");
}

TEST_F(GuiTest, DrawingCommands) {
  struct Case {
    // Line breaks only separate words: "R 1 1", a break, then "2 2 ff" is one rectangle covering 1
    // to 2 on both axes, so pixel 2,2 is 0xff.
    const char* cmds;
    // The value ombrix_gui_draw returns. Unknown letters such as x and Q do not count, but an R
    // short of numbers or a T without text still does.
    int count;
    // R 10 10 5 5 covers 10 to 14, so 12 is painted and 15 is not. K limits R to its box, C
    // ignores it, and a bare K lifts it. The letter A lights pixel 2,1; Z 2 moves that to 4,2, Z
    // 20 acts like 8 and gives 16,8, and a second A starts 8 pixels further right.
    int x, y, want;
  } cases[] = {
      {"C 000000\nR 10 10 5 5 ff0000\nx", 2, 12, 12, 0xff0000},
      {"C 000000\nR 10 10 5 5 ff0000\nx", 2, 15, 15, 0},
      {"R 0 0 1 1 1ff0000", 1, 0, 0, 0xff0000},
      {"B 0 0 1 1 ffffff", 1, 0, 0, 0xffffff},
      {"B 0 0 3 3 ffffff", 1, 1, 1, 0},
      {"B 0 0 0 5 ffffff", 1, 0, 0, 0},
      {"L 0 0 3 1 00ff00", 1, 1, 0, 0x00ff00},
      {"L 0 0 3 1 00ff00", 1, 2, 1, 0x00ff00},
      {"L 0 0 3 1 00ff00", 1, 1, 1, 0},
      {"K 10 10 5 5\nC 0000ff", 2, 0, 0, 0x0000ff},
      {"K 10 10 5 5\nR 0 0 100 100 0000ff", 2, 14, 14, 0x0000ff},
      {"K 10 10 5 5\nR 0 0 100 100 0000ff", 2, 15, 10, 0},
      {"K\nR 0 0 2 2 0x00ff00", 2, 1, 1, 0x00ff00},
      {"T 0 0 ffffff A", 1, 2, 1, 0xffffff},
      {"T 0 0 ffffff A", 1, 1, 1, 0},
      {"T 0 0 ffffff A", 1, 2, 0, 0},
      {"Z 2\nT 0 0 ffffff A", 2, 4, 2, 0xffffff},
      {"R 1 1\n2 2 ff\nQ", 1, 2, 2, 0xff},
      {"\n\nR 1 1\nD 1", 1, 0, 0, 0},
      {"T 0 0 ffffff", 1, 0, 0, 0},
      {"T 0 0 ffffff \xc3", 1, 2, 1, 0xffffff},
      {"T 0 0 ffffff AA", 1, 10, 1, 0xffffff},
      {"Z 20\nT 0 0 ffffff A", 2, 16, 8, 0xffffff},
      {"Z 0\nT 0 0 ffffff A", 2, 2, 1, 0xffffff},
  };
  for (const Case& c : cases) {
    // Each case gets a new black window, so no pixels carry over. Expecting slot 1 also relies on
    // the close at the end of the loop.
    ASSERT_EQ(ombrix_gui_open("t", 32, 32), 1);
    EXPECT_EQ(ombrix_gui_draw(1, c.cmds), c.count) << c.cmds;
    EXPECT_EQ(ombrix_gui_pixel(1, c.x, c.y), c.want) << c.cmds << " at " << c.x << "," << c.y;
    ombrix_gui_close(1);
  }
  // The loop closed window 1, and drawing to a missing window gives -1, distinct from a count of
  // 0.
  EXPECT_EQ(ombrix_gui_draw(1, "C ffffff"), -1);
}

TEST_F(GuiTest, PixelBounds) {
  ASSERT_EQ(ombrix_gui_open("t", 10, 5), 1);
  // In a 10 by 5 window the last pixel is 9,4. Outside it the answer is -1, which cannot be
  // mistaken for black, 0.
  EXPECT_EQ(ombrix_gui_pixel(1, 10, 0), -1);
  EXPECT_EQ(ombrix_gui_pixel(1, -1, 0), -1);
  EXPECT_EQ(ombrix_gui_pixel(1, 9, 4), 0);
}

TEST_F(GuiTest, EventRing) {
  ASSERT_EQ(ombrix_gui_open("t", 4, 4), 1);
  // The ring keeps 64 events, so the 65th push drops the oldest, "1", and reading starts at "2".
  for (int i = 1; i <= 65; ++i) ombrix_gui_mock_push(1, std::to_string(i).c_str());
  for (int i = 2; i <= 65; ++i) EXPECT_EQ(std::string(ombrix_gui_poll(1, 0)), std::to_string(i));
  EXPECT_STREQ(ombrix_gui_poll(1, 0), "");
  // A missing window also polls as an empty string, just like an empty ring.
  EXPECT_STREQ(ombrix_gui_poll(5, 0), "");
  EXPECT_EQ(ombrix_gui_mock_push(1, nullptr), 0);
}

TEST_F(GuiTest, PointerMovesCoalesce) {
  ASSERT_EQ(ombrix_gui_open("t", 4, 4), 1);
  ombrix::AgWindow& w = ombrix::ag_wins[1];
  ombrix::agPushEvent(w, "mouse_move", 1, 1, "", 0, "");
  ombrix::agPushEvent(w, "mouse_move", 2, 3, "", 0, "");
  // The press stands between two moves, so the later move may not merge into the earlier one. The
  // move to 1,1 is replaced by 2,3, but 4,4 stays a separate event after the press.
  ombrix::agPushEvent(w, "mouse_down", 2, 3, "1", 0, "");
  ombrix::agPushEvent(w, "mouse_move", 4, 4, "", 0, "");
  EXPECT_STREQ(ombrix_gui_poll(1, 0), "mouse_move\t2\t3\t\t0\t");
  EXPECT_STREQ(ombrix_gui_poll(1, 0), "mouse_down\t2\t3\t1\t0\t");
  EXPECT_STREQ(ombrix_gui_poll(1, 0), "mouse_move\t4\t4\t\t0\t");
  EXPECT_STREQ(ombrix_gui_poll(1, 0), "");
  // 70 pushes into 64 places lose keys 0 to 5, so "key 6" comes first. Equal event types other
  // than moves are not merged.
  for (int i = 0; i < 70; ++i) ombrix::agPush(w, ("key\t" + std::to_string(i)).c_str());
  EXPECT_STREQ(ombrix_gui_poll(1, 0), "key\t6");
}

TEST_F(GuiTest, FrameHashIsTheByteHashOfThePixels) {
  ASSERT_EQ(ombrix_gui_open("t", 0, 0), 1);
  ASSERT_EQ(ombrix_gui_open("u", 0, 0), 2);
  const std::string black = ombrix_gui_frame_hash(1);
  EXPECT_EQ(black, ombrix_gui_frame_hash(2));
  uint64_t h = 0x14650fb0739d0383ULL;
  // The expected hash is worked out independently. A zero byte leaves an xor unchanged, so only
  // the multiplication remains for each of the 1,024,000 bytes.
  for (int i = 0; i < 640 * 400 * 4; ++i) h *= 0x100000001b3ULL;  // all bytes 0
  // The size is mixed in last, as width times 65536 plus height.
  h ^= (uint64_t(640) << 16) + 400;
  h *= 0x100000001b3ULL;
  // Sixteen hex digits and the terminating null.
  char want[17];
  std::snprintf(want, sizeof want, "%016llx", static_cast<unsigned long long>(h));
  EXPECT_EQ(black, want);
  // The smallest change to one pixel, blue 0 to 1, must already alter the hash.
  ombrix_gui_draw(2, "R 5 5 1 1 000001");
  EXPECT_NE(black, ombrix_gui_frame_hash(2));
  EXPECT_STREQ(ombrix_gui_frame_hash(7), "");
}

TEST_F(GuiTest, SavePpmWritesHeaderAndRgbAndReportsFailure) {
  ASSERT_EQ(ombrix_gui_open("t", 2, 1), 1);
  ombrix_gui_draw(1, "R 1 0 1 1 102030");
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char dir[] = "/tmp/ombrix_gui_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/a.ppm";
  ASSERT_EQ(ombrix_gui_save_ppm(1, path.c_str()), 1);
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The explicit length is needed because the black first pixel is three zero bytes, which would
  // end a C string early. The header takes 11 bytes and the two pixels 6.
  EXPECT_EQ(bytes, std::string("P6\n2 1\n255\n\0\0\0\x10\x20\x30", 17));
  std::remove(path.c_str());
  rmdir(dir);
  EXPECT_EQ(ombrix_gui_save_ppm(1, (std::string(dir) + "/no/such").c_str()), 0);
  EXPECT_NE(std::string(ombrix_gui_error()).find("No such file"), std::string::npos);
  // A full device fails when the data reach it, at the latest at close.
  if (access("/dev/full", W_OK) == 0) {
    // Closing first frees slot 1 for a window of the default size, whose 768,000 bytes of pixel
    // data replace the tiny image.
    ASSERT_EQ(ombrix_gui_close(1), 1);
    ASSERT_EQ(ombrix_gui_open("t", 0, 0), 1);
    EXPECT_EQ(ombrix_gui_save_ppm(1, "/dev/full"), 0);
  }
}

TEST_F(GuiTest, OpenUrlRefusesOptionLikeUrls) {
  EXPECT_EQ(ombrix_gui_open_url("-x"), 0);
  EXPECT_EQ(ombrix_gui_open_url(""), 0);
  EXPECT_EQ(ombrix_gui_open_url(nullptr), 0);
}

TEST_F(GuiTest, HostQueries) {
  EXPECT_STREQ(ombrix_rt_target(), "native");
  // This holds only on a build that reports this architecture.
  EXPECT_STREQ(ombrix_rt_host_arch(), "x86_64");
}

}  // namespace
