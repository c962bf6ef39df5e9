// Driving the real dovur program on the null display: start it on a test root, inject
// keys, clicks and drops, wait until it is idle, and read its windows, message boxes and
// pels.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "dovur/ids.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxtest.hpp"
#include "tvxtest_windows.hpp"

namespace dovurtest {

// Colours of the standard colour table as the screen shows them.
constexpr ULONG kWhite = 0xFFFFFF, kBlack = 0x000000, kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00,
                kDarkCyan = 0x008080, kBrown = 0x808000, kPaleGray = 0xCCCCCC, kCyan = 0x00FFFF, kDarkPink = 0x800080,
                kPink = 0xFF00FF;
// A text line's height and a character's width in pels, in the window's font.
constexpr LONG kLh = 14, kCw = 8;

// A window of the list, and whether it is maximized.
struct Win : tvxtest::ListedWindow {
  bool maximized = false;
};

// A window's pels, bottom row first (y as window coordinates).
struct Picture {
  std::vector<uint32_t> pels;
  LONG cx = 0, cy = 0;
  uint32_t at(LONG x, LONG y) const { return pels[static_cast<size_t>(y) * cx + x]; }
  // Pels of the colour in the rows y0..y1 (inclusive), columns x0..x1.
  int count(uint32_t colour, LONG x0, LONG y0, LONG x1, LONG y1) const;
  // Leftmost x in rows y0..y1 whose pel differs from the background, -1 when none.
  LONG firstInk(uint32_t background, LONG y0, LONG y1) const;
};

// Counts the files renamed onto one file of the root while it lives: the replacements of a
// file that is written aside and then renamed over the old one (a profile).
class Replacements {
 public:
  Replacements(const tvxtest::EmulatedRoot &root, const std::string &tvxPath);
  ~Replacements();
  Replacements(const Replacements &) = delete;
  Replacements &operator=(const Replacements &) = delete;
  int count();  // so far

 private:
  int fd_ = -1;
  std::string name_;
  int count_ = 0;
};

class Dovur : public ::testing::Test {
 protected:
  Dovur() : root("screen.width = 800\nscreen.height = 600\n") {}
  void TearDown() override;

  // Starts the program with its arguments and waits until it is idle.
  void start(const std::vector<std::string> &args = {});
  // The exit code after the system shut down (or -1).
  int shutdown();
  // The exit code when the program ended by itself (or -1).
  int ended();
  void settle();
  PID pid() const { return static_cast<PID>(pid_); }

  std::vector<Win> windows();
  Win window(HWND hwnd);
  HWND mainFrame();
  HWND mainClient();
  // Document frames in the order of the window list (the top one first), with their
  // clients.
  std::vector<Win> documentFrames();
  HWND clientOf(HWND frame);
  HWND documentNamed(const std::string &title);
  // Writes C:\<name> and starts the program with that name: the client of its document.
  HWND openFile(const std::string &name, const std::string &text);
  // The middle of a row (0 = top) of a document in window coordinates.
  LONG rowY(HWND client, LONG row, LONG lineHeight = 14);
  // Boxes shown so far: "title|text" each.
  std::vector<std::string> boxes();

  // A key pressed and released; without waiting (a key that ends the program) only pressed.
  void key(USHORT vk, USHORT shift = 0, bool wait = true);
  void type(const std::string &text);
  // Mouse in window coordinates of hwnd.
  void click(HWND hwnd, LONG x, LONG y, ULONG button = 1);
  void press(HWND hwnd, LONG x, LONG y, bool down, ULONG button = 1);
  void menu(USHORT command);  // a menu command posted as the menu would
  ULONG drop(const std::vector<std::string> &files);

  Picture picture(HWND hwnd);
  // Compares a window's pels with tests/golden/<name>.png (tvxtest::expectGolden).
  void expectGolden(const std::string &name, HWND hwnd);

  // The top line of a document whose line n shows n - 1 blanks and an "X" (a staircase):
  // told from where the ink of the top row starts.
  LONG topLineOfStaircase(HWND client, LONG charWidth = 8, LONG lineHeight = 14);
  static std::string staircase(int lines);

  tvxtest::EmulatedRoot root;

 private:
  pid_t pid_ = -1;
};

}  // namespace dovurtest
