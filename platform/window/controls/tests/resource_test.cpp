// Resources bound to the program and to a library: lookups by module, type and id, strings,
// pointers, icons and bitmaps made from them, the binary menu and dialog template layouts
// that other code reads, the binary resource file, and the resource compiler's own
// checks of its source.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "ctltest.hpp"

using namespace ctltest;

namespace {

// Checks what the resource calls give back for resources compiled into the test program and into a
// separate library, and what the resource compiler writes and refuses. Most layout checks take a
// resource's raw bytes as a string through bytesOf and pick little-endian words out of it with
// w16. readResFile parses the compiler's binary output into a map, so it can be compared with the
// bound bytes or with expected text. runTvxrc runs the compiler on source written into the
// fixture's emulated root, and its .RES output can then be read back.
std::string testsDir() { return tvxtest::buildPath("tests"); }

class Resources : public CtlTest {
 protected:
  // Puts the build's test directory on the library path, so that the bare name VWRESTEST can be
  // loaded.
  Resources() : CtlTest("env.TARVEX_LIBPATH = " + testsDir() + "\n") {}
};

std::string bytesOf(HMODULE hmod, ULONG type, ULONG id) {
  PVOID pb = nullptr;
  ULONG cb = 0;
  if (TxGetResource(hmod, type, id, &pb) != NO_ERROR) return "<none>";
  EXPECT_EQ(TxQueryResourceSize(hmod, type, id, &cb), NO_ERROR);
  std::string s(static_cast<const char *>(pb), cb);
  EXPECT_EQ(TxFreeResource(pb), NO_ERROR);
  return s;
}

// Reads a little-endian word; bytes 0x2C 0x01 give 300. The casts to uint8_t stop bytes above 0x7F
// from being sign-extended into the result. Both at and at + 1 must lie inside the string.
uint16_t w16(const std::string &s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

TEST_F(Resources, ProgramResourcesByTypeAndId) {
  // The explicit length 8 keeps the closing zero in the expected value: the stored size counts 7
  // letters and the terminator.
  EXPECT_EQ(bytesOf(0, RT_STRING, 600), std::string("Sampler\0", 8));
  EXPECT_EQ(bytesOf(0, RT_STRING, 513), std::string("Grid every 10\xF8\tdone\0", 20));  // UTF-8 source, code page 850
  EXPECT_EQ(bytesOf(0, RT_STRING, 9999), "<none>");
  EXPECT_EQ(bytesOf(0, RT_MENU, 600), "<none>");  // the id exists, with another type
  PVOID pb = nullptr;
  EXPECT_EQ(TxGetResource(0, RT_STRING, 9999, &pb), static_cast<APIRET>(ERROR_RESOURCE_NOT_FOUND));
  EXPECT_EQ(pb, nullptr);
  EXPECT_EQ(TxGetResource(0, RT_STRING, 600, nullptr), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(TxGetResource(0x7777, RT_STRING, 600, &pb), static_cast<APIRET>(ERROR_INVALID_HANDLE));
  char local[8];
  // A pointer that TxGetResource did not hand out must be refused, not released.
  EXPECT_EQ(TxFreeResource(local), static_cast<APIRET>(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(TxFreeResource(nullptr), static_cast<APIRET>(ERROR_INVALID_ADDRESS));
}

TEST_F(Resources, ALibraryHasItsOwnResources) {
  HMODULE mod = 0;
  ASSERT_EQ(TxLoadModule(nullptr, 0, "VWRESTEST", &mod), NO_ERROR);
  EXPECT_EQ(bytesOf(mod, RT_STRING, 600), std::string("Library\0", 8));
  EXPECT_EQ(bytesOf(0, RT_STRING, 600), std::string("Sampler\0", 8));
  EXPECT_EQ(bytesOf(mod, RT_MENU, ID_APP), "<none>");  // the program's menu is not the library's
  char buf[32];
  // The string call returns 7, without the terminator, where the raw resource above has 8 bytes.
  EXPECT_EQ(VwLoadString(hab, mod, 600, sizeof buf, buf), 7);
  EXPECT_STREQ(buf, "Library");
  HBITMAP bm = VgLoadBitmap(0, mod, 331, 0, 0);
  BITMAPINFOHEADER2 h{};
  // The caller states the structure's size before the query.
  h.cbFix = sizeof h;
  ASSERT_TRUE(VgQueryBitmapInfoHeader(bm, &h));
  // The program has a bitmap 331 too, 8 pels wide; a width of 2 shows that the module handle chose
  // the library's.
  EXPECT_EQ(h.cx, 2u);
  VgDeleteBitmap(bm);
  ASSERT_EQ(TxFreeModule(mod), NO_ERROR);
  PVOID pb = nullptr;
  // The handle goes stale with the module: the lookup that worked before TxFreeModule now fails on
  // the handle itself.
  EXPECT_EQ(TxGetResource(mod, RT_STRING, 600, &pb), static_cast<APIRET>(ERROR_INVALID_HANDLE));
}

// The buffer size counts the terminator, and the returned length does not. With 4 bytes, "Sampler"
// becomes "Sam" and 3 is returned; 8 bytes are just enough for all 7 letters. One byte has room
// for the terminator alone, and an unknown id also gives an empty string.
TEST_F(Resources, StringsAreCutToTheBuffer) {
  struct Case {
    ULONG id;
    LONG cch;
    LONG len;
    const char *text;
  } cases[] = {{600, 64, 7, "Sampler"}, {600, 8, 7, "Sampler"}, {600, 4, 3, "Sam"}, {601, 1, 0, ""}, {9999, 64, 0, ""}};
  for (const auto &c : cases) {
    char buf[64];
    // With no zero left in the buffer beforehand, an expected empty string can only come from a
    // terminator the call wrote.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(VwLoadString(hab, 0, c.id, c.cch, buf), c.len) << c.id << "/" << c.cch;
    EXPECT_STREQ(buf, c.text) << c.id << "/" << c.cch;
  }
}

TEST_F(Resources, PointersAndIconsKeepTheirHotSpotsAndTransparentPels) {
  HPOINTER icon = VwLoadPointer(HWND_DESKTOP, 0, ID_APP);
  HPOINTER ptr = VwLoadPointer(HWND_DESKTOP, 0, 257);
  ASSERT_NE(icon, 0u);
  ASSERT_NE(ptr, 0u);
  EXPECT_EQ(VwLoadPointer(HWND_DESKTOP, 0, 9999), 0u);
  POINTERINFO pi{};
  ASSERT_TRUE(VwQueryPointerInfo(ptr, &pi));
  EXPECT_TRUE(pi.fPointer);
  EXPECT_EQ(pi.xHotspot, 1);
  EXPECT_EQ(pi.yHotspot, 6);
  ASSERT_TRUE(VwQueryPointerInfo(icon, &pi));
  // The same structure is filled again, so this flag must change from the pointer's TRUE to FALSE
  // for the icon.
  EXPECT_FALSE(pi.fPointer);
  // Drawn on white: the corners of the round icon stay white, its middle is yellow and the
  // rows were given top first.
  HWND client = 0;
  sampleFrame(FCF_TITLEBAR, &client);
  HPS ps = VwGetPS(client);
  RECTL r{0, 0, 40, 40};
  // A known background tells transparent pels, which leave white behind, from painted ones.
  VwFillRect(ps, &r, CLR_WHITE);
  ASSERT_TRUE(VwDrawPointer(ps, 10, 10, icon, DP_NORMAL));
  ASSERT_TRUE(VwDrawPointer(ps, 30, 10, ptr, DP_NORMAL));
  VwReleasePS(ps);
  // Takes client coordinates and converts them, since screenPel reads screen positions.
  auto pel = [&](LONG x, LONG y) {
    POINTL p = screenOf(client, x, y);
    return screenPel(p.x, p.y);
  };
  EXPECT_EQ(pel(10, 10), 0xFFFFFFu);
  // Drawn at (10, 10), the icon has its offset (6, 6) here. y grows upwards, so rows given top
  // first must land with the last one at y = 10.
  EXPECT_EQ(pel(16, 16), 0xFFFF00u);
  EXPECT_EQ(pel(14, 10), 0x000080u);
  EXPECT_EQ(pel(30, 16), 0x000000u);  // the arrow's tip is its top-left pel
  EXPECT_EQ(pel(36, 16), 0xFFFFFFu);
  EXPECT_EQ(pel(36, 10), 0x000000u);
  VwDestroyPointer(icon);
  VwDestroyPointer(ptr);
}

TEST_F(Resources, BitmapsAtTheirSizeOrStretched) {
  // Selects the bitmap into a memory device's presentation space and reads every pel, row by row
  // from y = 0. Pel (x, y) lands at index y * cx + x: in an 8 by 6 bitmap, (3, 2) is entry 19. The
  // size goes back through cx and cy.
  auto pelsOf = [](HBITMAP bm, LONG &cx, LONG &cy) {
    BITMAPINFOHEADER2 h{};
    h.cbFix = sizeof h;
    EXPECT_TRUE(VgQueryBitmapInfoHeader(bm, &h));
    cx = static_cast<LONG>(h.cx);
    cy = static_cast<LONG>(h.cy);
    PCSZ dop[] = {nullptr, "DISPLAY"};
    HDC dc = VdOpenDC(0, OD_MEMORY, "*", 2, const_cast<PDEVOPENDATA>(dop), 0);
    SIZEL s{cx, cy};
    HPS ps = VgCreatePS(0, dc, &s, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    VgSetBitmap(ps, bm);
    std::vector<uint32_t> out;
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x) {
        POINTL p{x, y};
        out.push_back(static_cast<uint32_t>(VgQueryPel(ps, &p)));
      }
    // The bitmap is taken out before the space and its device context go; it stays the caller's to
    // delete.
    VgSetBitmap(ps, 0);
    VgDestroyPS(ps);
    VdCloseDC(dc);
    return out;
  };
  HBITMAP bm = VgLoadBitmap(0, 0, 331, 0, 0);
  ASSERT_NE(bm, 0u);
  LONG cx = 0, cy = 0;
  auto pels = pelsOf(bm, cx, cy);
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 6);
  // A size of 0, 0 keeps the bitmap's own 8 by 6; here both sides are asked for at double length.
  HBITMAP big = VgLoadBitmap(0, 0, 331, 16, 12);
  LONG bx = 0, by = 0;
  auto bigPels = pelsOf(big, bx, by);
  EXPECT_EQ(bx, 16);
  EXPECT_EQ(by, 12);
  EXPECT_EQ(VgLoadBitmap(0, 0, 9999, 0, 0), 0u);
  VgDeleteBitmap(bm);
  VgDeleteBitmap(big);
}

TEST_F(Resources, MenuTemplatesHaveTheBinaryLayoutOthersRead) {
  std::string t = bytesOf(0, RT_MENU, ID_APP);
  ASSERT_GE(t.size(), 10u);
  EXPECT_EQ(w16(t, 0), t.size());  // length
  EXPECT_EQ(w16(t, 2), 0);         // version
  EXPECT_EQ(w16(t, 8), 4);         // items: File, View, Help and the status item
  // The first item: submenu style, attribute, id, text, then the pull-down's own template.
  EXPECT_EQ(w16(t, 10), MIS_TEXT | MIS_SUBMENU);
  EXPECT_EQ(w16(t, 14), IDM_FILE);
  EXPECT_EQ(std::string(t.c_str() + 16), "~File");
  // The first item's text starts at 16, and "~File" with its terminator takes 6 bytes, so the
  // nested template begins at 22. It has the same 10-byte header, with its item count at offset 8.
  size_t sub = 16 + 6;
  EXPECT_EQ(w16(t, sub + 8), 6);  // New, Open, separator, Recent, separator, Exit
  // Its second item is disabled, its third a separator without text.
  size_t p = sub + 10;
  // An item is three words and a zero-terminated text, so its length varies: a 4-letter text makes
  // 6 + 4 + 1 = 11 bytes. This steps from the first item to the second, and the same step below
  // reaches the third.
  p += 6 + std::strlen(t.c_str() + p + 6) + 1;
  EXPECT_EQ(w16(t, p + 2), MIA_DISABLED);
  p += 6 + std::strlen(t.c_str() + p + 6) + 1;
  EXPECT_EQ(w16(t, p), MIS_SEPARATOR);
  // A separator is just its three words, without even a terminator, hence the fixed step of 6.
  EXPECT_EQ(w16(t, p + 6), MIS_TEXT | MIS_SUBMENU);  // the next item follows at once
}

TEST_F(Resources, DialogTemplatesHaveTheBinaryLayoutOthersRead) {
  std::string t = bytesOf(0, RT_DIALOG, ID_DLG);
  EXPECT_EQ(w16(t, 0), t.size());
  EXPECT_EQ(w16(t, 6), 14);       // items after the 14-byte header
  EXPECT_EQ(w16(t, 8), ID_NAME);  // the control that gets the focus first
  // Items are 30 bytes each, so item 1 starts at 14 + 30 = 44. The result is a copy: field offsets
  // count from the item, but the text offset stored at 10 counts from the start of the whole
  // template.
  auto item = [&](int i) { return t.substr(14 + 30 * static_cast<size_t>(i), 30); };
  std::string frame = item(0);
  EXPECT_EQ(w16(frame, 2), 21);  // children: every control
  EXPECT_EQ(w16(frame, 4), 0);   // class by number...
  EXPECT_EQ(w16(frame, 6), 1);   // ... the frame
  EXPECT_EQ(std::string(t.c_str() + w16(frame, 10)), "Sample Options");
  EXPECT_EQ((std::vector<int>{w16(frame, 16), w16(frame, 18), w16(frame, 20), w16(frame, 22)}),
            (std::vector<int>{10, 10, 220, 170}));
  // The OK button: class 3, default push button, tab stop.
  bool found = false;
  // Item 0 is the frame, so the 21 controls are items 1 to 21. The button is found by its id,
  // wherever it stands in the order.
  for (int i = 1; i <= 21; ++i) {
    std::string it = item(i);
    if (w16(it, 24) != DID_OK) continue;
    found = true;
    EXPECT_EQ(w16(it, 6), 3);
    // The 32-bit style is stored as two words, low half first: 0x0400 and 0x8002 would give
    // 0x80020400.
    ULONG style = w16(it, 12) | static_cast<ULONG>(w16(it, 14)) << 16;
    EXPECT_EQ(style & BS_PRIMARYSTYLES, static_cast<ULONG>(BS_PUSHBUTTON));
    EXPECT_TRUE(style & BS_DEFAULT);
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_EQ(std::string(t.c_str() + w16(it, 10)), "OK");
  }
  // Without this, a template lacking the button would pass, as the loop would have checked
  // nothing.
  EXPECT_TRUE(found);
}

// The binary resource file tvxrc wrote beside the tests: {0xFF, type, 0xFF, id, flags,
// size, data} records.
std::map<std::pair<int, int>, std::string> readResFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string b = ss.str();
  std::map<std::pair<int, int>, std::string> out;
  size_t p = 0;
  // The fixed part is 1 + 2 + 1 + 2 + 2 + 4 = 12 bytes. A record with 8 bytes of data therefore
  // moves p on by 20.
  while (p + 12 <= b.size()) {
    EXPECT_EQ(static_cast<uint8_t>(b[p]), 0xFF);
    int type = w16(b, p + 1);
    EXPECT_EQ(static_cast<uint8_t>(b[p + 3]), 0xFF);
    int id = w16(b, p + 4);
    size_t size = w16(b, p + 8) | static_cast<size_t>(w16(b, p + 10)) << 16;
    out[{type, id}] = b.substr(p + 12, size);
    p += 12 + size;
  }
  // A cut-off header leaves p short of the end, and a size reaching past the end carries p beyond
  // it; both fail here. An unreadable file passes as an empty map, so callers must check the
  // contents.
  EXPECT_EQ(p, b.size());
  return out;
}

TEST_F(Resources, TheResourceFileHoldsTheSameBytes) {
  auto res = readResFile(testsDir() + "/sample.res");
  EXPECT_EQ(res.size(), 16u);
  for (auto [type, id] : {std::pair{RT_MENU, ID_APP}, std::pair{RT_DIALOG, ID_DLG}, std::pair{RT_STRING, 600},
                          std::pair{RT_ACCELTABLE, ID_APP}})
    EXPECT_EQ((res[{type, id}]), bytesOf(0, static_cast<ULONG>(type), static_cast<ULONG>(id))) << type << "/" << id;
}

// Runs tvxrc on a source text; returns its exit code and what it said.
int runTvxrc(tvxtest::EmulatedRoot &root, const std::string &source, std::string &said, const std::string &extra = "") {
  std::string src = root.host("C:\\T.RC");
  // The temporary stream closes at the end of this statement, so the source is completely written
  // before the compiler opens it.
  std::ofstream(src) << source;
  // The paths are quoted for the shell, but extra is inserted as it is: callers quote their own
  // arguments. Error output joins standard output, so said receives both.
  std::string cmd = "'" + tvxtest::buildPath("bin/tvxrc") + "' " + extra + " -o '" + root.host("C:\\T.CPP") + "' -r '" +
                    root.host("C:\\T.RES") + "' '" + src + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  said.clear();
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) said.append(buf, n);
  int st = pclose(p);
  // -1 stands for a compiler that did not exit normally, for instance one ended by a signal.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(Resources, TheCompilerReadsDefinesFromHeaders) {
  std::string said;
  ASSERT_EQ(runTvxrc(root,
                     "#include \"defs.h\"\n#define LOCAL IDS_PAREN + 1\nSTRING IDS_HEX \"hex\"\n"
                     "STRING IDS_PAREN \"paren\"\nSTRING IDS_CAST \"cast\"\nSTRING IDS_OR \"or\"\n"
                     "STRING LOCAL \"local\"\n",
                     said, "-I '" + std::string(TVX_TESTS_SOURCE_DIR) + "'"),
            0)
      << said;
  auto res = readResFile(root.host("C:\\T.RES"));
  EXPECT_EQ((res[{RT_STRING, 0x10}]), std::string("hex\0", 4));
  EXPECT_EQ((res[{RT_STRING, 0x12}]), std::string("paren\0", 6));
  EXPECT_EQ((res[{RT_STRING, 300}]), std::string("cast\0", 5));
  EXPECT_EQ((res[{RT_STRING, 0x110}]), std::string("or\0", 3));
  // LOCAL is defined in the source on top of a header name: IDS_PAREN is 0x12, so IDS_PAREN + 1
  // gives 0x13.
  EXPECT_EQ((res[{RT_STRING, 0x13}]), std::string("local\0", 6));
}

TEST_F(Resources, TheCompilerRefusesBadSourcesWithTheLine) {
  struct Case {
    const char *source;
    // Searched for anywhere in the output, so the file name printed before a line number does not
    // matter.
    const char *message;
  } cases[] = {
      {"STRING 1 \"a\"\nSTRING NOPE \"b\"\n", ":2: unknown name 'NOPE'"},
      {"STRING 1 \"abc\n", ":1: line end inside a string"},
      {"STRING 1 \"a\"\nSTRING 1 \"b\"\n", ":2: resource 5/1 defined twice"},
      {"STRING 1 \"\xE6\xBC\xA2\"\n", "has no place in code page 850"},
      {"DIALOG 1 \"x\" 0 0 10 10 FOCUS 7 { PUSHBUTTON \"a\" 8 0 0 5 5 }\n", "FOCUS names no control"},
      {"DIALOG 1 \"x\" 0 0 10 10 { LISTBOX 8 0 0 5 5 LIMIT 3 }\n", "LIMIT is for entry fields"},
      {"BITMAP 1 { COLORS { \"a\" 0 } \"aa\" \"a\" }\n", "rows of different lengths"},
      {"BITMAP 1 { COLORS { \"a\" 0 } \"ab\" }\n", "no colour for 'b'"},
      {"MENU 70000 { ITEM \"a\" 1 }\n", "id out of range: 70000"},
      {"FROB 1\n", "unknown statement 'FROB'"},
      {"BITMAP 2 \"nothere.bmp\"\n", "cannot find 'nothere.bmp'"},
  };
  for (const auto &c : cases) {
    std::string said;
    EXPECT_EQ(runTvxrc(root, c.source, said), 1) << c.source;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.source << " said: " << said;
  }
  std::string said;
  // A correct source must still pass, which shows that the refusals above do not come from a
  // compiler that fails on everything.
  EXPECT_EQ(runTvxrc(root, "STRING 1 \"fine\"\n", said), 0) << said;
}

}  // namespace
