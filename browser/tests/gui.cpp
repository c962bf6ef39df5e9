// Driving the real dovur program on the null display.
#include "gui.hpp"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace dovurtest {

namespace {

// Reads a quoted text of the window list or the log from position i (at the quote).
std::string unquote(const std::string &s, size_t &i) {
  // On return i stands just past the closing quote, or one past the end of the text when that
  // quote is missing. If no quote stands at i, nothing is consumed and the result is empty.
  std::string out;
  if (i >= s.size() || s[i] != '"') return out;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      // Any escaped character other than n, t and r stands for itself, so an escaped quote is kept
      // as a quote and does not end the text.
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += s[i];
    }
  }
  ++i;
  return out;
}

// The name must follow a blank, so a field at the very start of the line is not found. A missing
// field and an empty one both give "".
std::string field(const std::string &line, const std::string &name) {
  size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  // Skips the blank, the name and the equals sign. For an empty value at the line's end, at equals
  // the size, where line[at] reads as the null character.
  at += name.size() + 2;
  if (line[at] == '"') return unquote(line, at);
  size_t end = line.find(' ', at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Polls every 5 ms instead of blocking, so that the wait can be given up with -1. Death by a
// signal gives 128 plus its number, 137 for SIGKILL. A result other than -1 means the child has
// been reaped and its pid must not be waited for again.
int waitFor(pid_t pid, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int Picture::count(uint32_t colour, LONG x0, LONG y0, LONG x1, LONG y1) const {
  int n = 0;
  // Clipping to the picture lets callers pass bounds outside it; a rectangle that lies wholly
  // outside counts 0.
  for (LONG y = std::max<LONG>(y0, 0); y <= std::min(y1, cy - 1); ++y)
    for (LONG x = std::max<LONG>(x0, 0); x <= std::min(x1, cx - 1); ++x) n += at(x, y) == colour;
  return n;
}

LONG Picture::firstInk(uint32_t background, LONG y0, LONG y1) const {
  LONG best = -1;
  for (LONG y = std::max<LONG>(y0, 0); y <= std::min(y1, cy - 1); ++y)
    for (LONG x = 0; x < cx; ++x)
      if (at(x, y) != background) {
        // The first differing pel of a row is its leftmost, so the rest of the row is skipped and
        // best keeps the minimum over the rows.
        if (best < 0 || x < best) best = x;
        break;
      }
  return best;
}

void Dovur::TearDown() {
  if (pid_ > 0) {
    // Escalates in steps: a look whether the program has already ended, then a shutdown with 10
    // seconds to obey, then SIGKILL. The blocking waitpid after the kill reaps the child, so none
    // is left behind for the next test.
    if (waitFor(pid_, 0) < 0) {
      VwTestShutdown(pid());
      if (waitFor(pid_, 10) < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
  }
}

void Dovur::start(const std::vector<std::string> &args) {
  // Started so that a full disk (tvxtest::FullDisk) fails its writes rather than ends it.
  pid_ = tvxtest::startProgram("bin/dovur", args);
  ASSERT_GT(pid_, 0);
  settle();
}

// The input helpers finish with this wait, so that what a test reads next shows the input's
// effect. A failed ASSERT leaves only this function; the calling test goes on.
void Dovur::settle() { ASSERT_EQ(VwTestWaitIdle(pid(), 20000), NO_ERROR); }

int Dovur::shutdown() {
  EXPECT_EQ(VwTestShutdown(pid()), NO_ERROR);
  return ended();
}

int Dovur::ended() {
  int rc = waitFor(pid_, 20);
  // The pid is given up only once the exit was seen. After -1 it stays, so that TearDown can still
  // end the program.
  if (rc >= 0) pid_ = -1;
  return rc;
}

std::vector<Win> Dovur::windows() {
  std::vector<Win> out;
  for (const tvxtest::ListedWindow &listed : tvxtest::listWindows(pid())) {
    Win w;
    static_cast<tvxtest::ListedWindow &>(w) = listed;
    w.maximized = (listed.style & WS_MAXIMIZED) != 0;
    out.push_back(w);
  }
  return out;
}

Win Dovur::window(HWND hwnd) {
  for (const Win &w : windows())
    if (w.hwnd == hwnd) return w;
  // The test is marked as failed but goes on with a default Win, since a function that returns a
  // value cannot use the ASSERT macros.
  ADD_FAILURE() << "no window " << hwnd;
  return Win{};
}

HWND Dovur::mainClient() {
  HWND h = 0;
  EXPECT_EQ(VwTestFindWindow(pid(), "Dovur", nullptr, &h), NO_ERROR);
  return h;
}

HWND Dovur::mainFrame() { return window(mainClient()).parent; }

HWND Dovur::clientOf(HWND frame) {
  for (const Win &w : windows())
    if (w.parent == frame && w.id == FID_CLIENT) return w.hwnd;
  return 0;
}

std::vector<Win> Dovur::documentFrames() {
  // Clients and parents are matched within one snapshot of the list, so both loops see the same
  // windows.
  std::vector<Win> all = windows(), out;
  for (const Win &w : all)
    if (w.cls == "AlphaC")
      for (const Win &f : all)
        if (f.hwnd == w.parent) out.push_back(f);
  return out;
}

HWND Dovur::documentNamed(const std::string &title) {
  for (const Win &f : documentFrames())
    if (f.text == title) return clientOf(f.hwnd);
  return 0;
}

HWND Dovur::openFile(const std::string &name, const std::string &text) {
  // The file must exist before the start, because the program gets its name as an argument.
  root.write("C:\\" + name, text);
  start({name});
  auto docs = documentFrames();
  EXPECT_EQ(docs.size(), 1u);
  return docs.empty() ? 0 : clientOf(docs[0].hwnd);
}

LONG Dovur::rowY(HWND client, LONG row, LONG lineHeight) {
  // Window y grows upwards from the bottom while rows count from the top: with cy 300 and height
  // 14, row 2 gives 300 - 28 - 7 = 265.
  return window(client).cy - lineHeight * row - lineHeight / 2;
}

std::vector<std::string> Dovur::boxes() {
  std::vector<char> buf(1 << 16);
  ULONG need = 0;
  EXPECT_EQ(VwTestQueryLog(pid(), buf.data(), static_cast<ULONG>(buf.size()), &need), NO_ERROR);
  std::istringstream in(buf.data());
  std::string line;
  std::vector<std::string> out;
  // rfind at position 0 tests for a prefix only. A box with an empty title and the text "Label not
  // found" gives "|Label not found".
  while (std::getline(in, line))
    if (line.rfind("box ", 0) == 0) out.push_back(field(line, "title") + "|" + field(line, "text"));
  return out;
}

void Dovur::key(USHORT vk, USHORT shift, bool wait) {
  if (!wait) {
    // A key that ends the program: only its down stroke, and the answer may not come back
    // from a program that ends at once.
    VwTestKey(pid(), static_cast<USHORT>(KC_VIRTUALKEY | shift), 0, vk);
    return;
  }
  ASSERT_EQ(VwTestPressKey(pid(), vk, 0, shift), NO_ERROR);
  settle();
}

void Dovur::type(const std::string &text) {
  ASSERT_EQ(VwTestTypeText(pid(), text.c_str()), NO_ERROR);
  settle();
}

void Dovur::press(HWND hwnd, LONG x, LONG y, bool down, ULONG button) {
  // The window's place is read afresh for each press, so a window that has moved is still hit.
  // Only one stroke is sent; the caller must release the button with a second call.
  Win w = window(hwnd);
  ASSERT_EQ(VwTestMouseButton(pid(), button, down, w.sx + x, w.sy + y), NO_ERROR);
  settle();
}

void Dovur::click(HWND hwnd, LONG x, LONG y, ULONG button) {
  Win w = window(hwnd);
  ASSERT_EQ(VwTestClick(pid(), button, w.sx + x, w.sy + y), NO_ERROR);
  settle();
}

void Dovur::menu(USHORT command) {
  // The menu's mnemonics: Alt with the action bar's letter, then the pull-down's letter.
  struct Path {
    USHORT command;
    // An item of 0 marks a command that the action bar's letter alone carries out, with no second
    // key.
    char bar, item;
  };
  static const Path paths[] = {{IDM_ALLOCATE, 'a', 0},      {IDM_COMMAND, 'c', 0},   {IDM_TAB, 'o', 't'},
                               {IDM_STATEMENTNO, 'o', 's'}, {IDM_KEYWORD, 'o', 'k'}, {IDM_INCLUDE, 'o', 'i'},
                               {IDM_ABOUT, 'h', 'a'},       {IDM_HELP, 'h', 'h'},    {IDM_FONT, 'f', 0},
                               {IDM_COLOUR, 'l', 0},        {IDM_CASCADE, 'w', 'c'}, {IDM_TILE, 'w', 't'},
                               {IDM_CLOSEALL, 'w', 'a'}};
  for (const Path &p : paths)
    if (p.command == command) {
      ASSERT_EQ(VwTestPressKey(pid(), 0, static_cast<USHORT>(p.bar), KC_ALT), NO_ERROR);
      // The pull-down has to be open before its letter is sent.
      settle();
      if (p.item) {
        ASSERT_EQ(VwTestPressKey(pid(), 0, static_cast<USHORT>(p.item), 0), NO_ERROR);
        settle();
      }
      return;
    }
  ADD_FAILURE() << "no menu path for " << command;
}

ULONG Dovur::drop(const std::vector<std::string> &files) {
  Win c = window(mainClient());
  std::vector<PCSZ> names;
  // The pointers refer to the strings in files, which outlive the call.
  for (const auto &f : files) names.push_back(f.c_str());
  ULONG answer = 0;
  // The lower right corner of the main client, where no new document lies.
  EXPECT_EQ(VwTestInjectDrop(pid(), c.sx + c.cx - 4, c.sy + 4, static_cast<ULONG>(names.size()), names.data(), &answer),
            NO_ERROR);
  settle();
  return answer;
}

Picture Dovur::picture(HWND hwnd) {
  Picture p;
  // Each snapshot uses this same file. Removing the old one first keeps an earlier picture from
  // being read when saving fails.
  std::string host = root.host("C:\\SNAP.PNG");
  ::unlink(host.c_str());
  EXPECT_EQ(VwTestSavePng(pid(), hwnd, "C:\\SNAP.PNG"), NO_ERROR);
  EXPECT_TRUE(tvxtest::readPng(host, p.pels, p.cx, p.cy, true));
  return p;
}

void Dovur::expectGolden(const std::string &name, HWND hwnd) {
  const std::string shot = root.host("C:\\SNAP.PNG");
  ::unlink(shot.c_str());
  ASSERT_EQ(VwTestSavePng(pid(), hwnd, "C:\\SNAP.PNG"), NO_ERROR);
  tvxtest::expectGolden(name, shot);
}

LONG Dovur::topLineOfStaircase(HWND client, LONG charWidth, LONG lineHeight) {
  Picture p = picture(client);
  // The top row's band: from the window top down one line height.
  LONG x = p.firstInk(kWhite, p.cy - lineHeight, p.cy - 1);
  return x < 0 ? 0 : x / charWidth + 1;
}

std::string Dovur::staircase(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::string(static_cast<size_t>(i), ' ') + "X\r\n";
  return s;
}

Replacements::Replacements(const tvxtest::EmulatedRoot &root, const std::string &tvxPath) {
  const std::string host = root.host(tvxPath);
  // The folder is watched, not the file: a rename puts a new file under the name, and a watch on
  // the old one would not follow it.
  const size_t slash = host.rfind('/');
  name_ = host.substr(slash + 1);
  // Without IN_NONBLOCK the read in count() would hang once the queue is empty.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd_, 0);
  // The kernel merges an event with the one before it when the two are alike, so renames
  // in a row would count once; the opens of the folder that each write makes (for its lock)
  // come between them.
  EXPECT_GE(inotify_add_watch(fd_, host.substr(0, slash).c_str(), IN_MOVED_TO | IN_OPEN), 0) << host;
}

Replacements::~Replacements() {
  if (fd_ >= 0) ::close(fd_);
}

int Replacements::count() {
  // The events are read in place, so the buffer needs their alignment.
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
      if ((e->mask & IN_MOVED_TO) && e->len && strcasecmp(e->name, name_.c_str()) == 0) ++count_;
      // Events vary in size: len covers the name with its padding and is 0 when there is none.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  // Reading consumes the events, so the total is kept in count_ and grows from call to call.
  return count_;
}

}  // namespace dovurtest
