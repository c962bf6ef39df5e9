// Menus and dialogs from resources: the program's own, a resource file named by the client,
// and "<application>.res" found along NLSPATH with LANG; the message for a file that no
// entry opens; resources matched by type and number; and hand-made resource files and
// templates outside the formats, refused without reading past what is there.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "zfgui.hpp"

using namespace zftest;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so callers check for emptiness before relying on the contents.
std::string fileBytes(const char *hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The resource file the build writes from tests/zffile.rc (menus 299 and 300, dialog 400).
std::string builtResFile() {
  // An unset ZF_RES_FILE and an unreadable file both end as an empty string, which the tests catch
  // with ASSERT_FALSE(empty()).
  const char *path = std::getenv("ZF_RES_FILE");
  return path ? fileBytes(path) : std::string();
}

// ---- Hand-made resource files ----

std::string le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Low word first, and low byte first within it: 0x00012345 becomes 45 23 01 00.
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// One resource: numeric type and number, flags 0, the data size as given (the data's own
// size unless told otherwise).
std::string resource(unsigned type, unsigned id, const std::string &data, int64_t size = -1) {
  // A 0xFF byte announces a number instead of a name. resource(3, 5, data) starts FF 03 00 FF 05
  // 00, then two flag bytes and four size bytes, 12 in front of the data. The size parameter is 64
  // bits wide so that 0xFFFFFFFF can be asked for without being mistaken for the default -1.
  return "\xFF" + le16(type) + "\xFF" + le16(id) + le16(0) +
         le32(size < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(size)) + data;
}
std::string namedResource(const std::string &type, unsigned id, const std::string &data) {
  // The type is zero-ended text here, with no 0xFF before it; the number still has its 0xFF.
  return type + std::string(1, '\0') + "\xFF" + le16(id) + le16(0) + le32(static_cast<uint32_t>(data.size())) + data;
}

// In the templates built here, items with a submenu carry style bit 0x10 (0x11 with text), and the
// submenu's bytes follow the item's text directly.
struct MenuItemBytes {
  unsigned style;
  unsigned id;
  std::string text;
  std::string submenu;  // a complete template
};
// A menu template: header (length, version, code page, items offset, count), then items.
std::string menuTemplate(const std::vector<MenuItemBytes> &items, unsigned version = 0, int lengthDelta = 0) {
  std::string body;
  for (const auto &it : items) {
    body += le16(it.style) + le16(0) + le16(it.id);
    // An item with style bit 0x4 has no text at all, not even the ending zero; writing one would
    // shift the items after it.
    if (!(it.style & 0x4)) body += it.text + std::string(1, '\0');
    body += it.submenu;
  }
  // Version 1 has one more 16-bit field, and the items offset has to grow with it from 10 to 12.
  const size_t header = version == 1 ? 12 : 10;
  // lengthDelta falsifies the stated length while the bytes stay complete. One item "a" takes 6 +
  // 2 bytes, so the true length is 18; a delta of 40 states 58 and one of -3 states 15.
  std::string t = le16(static_cast<unsigned>(header + body.size() + lengthDelta)) + le16(version) + le16(850) +
                  le16(static_cast<unsigned>(header)) + le16(static_cast<unsigned>(items.size()));
  if (version == 1) t += le16(0);
  return t + body;
}

// Builds from the inside out: the leaf menu is wrapped depth times, so nested(16) has 16 submenu
// levels below the outermost menu.
std::string nested(int depth) {
  std::string t = menuTemplate({{0x1, 1, "leaf", ""}});
  for (int i = 0; i < depth; ++i) t = menuTemplate({{0x11, static_cast<unsigned>(100 + i), "sub", t}});
  return t;
}

// With classLength 0, classOffset holds a class number, such as 3 for the push button; otherwise
// the two locate the class name. Offsets count from the start of the template.
struct DialogItemBytes {
  unsigned children, classLength, classOffset, textLength, textOffset;
  uint32_t style;
  unsigned id;
};
// A dialog template: a 14-byte header with the given first-item offset and focus id, the
// items, then extra bytes (texts).
std::string dialogTemplate(const std::vector<DialogItemBytes> &items, const std::string &extra, unsigned first = 14,
                           unsigned focus = 0) {
  std::string t;
  // Each item takes 30 bytes, so after two items the extra texts start at 14 + 60 = 74.
  for (const auto &it : items)
    t += le16(0) + le16(it.children) + le16(it.classLength) + le16(it.classOffset) + le16(it.textLength) +
         le16(it.textOffset) + le32(it.style) + le16(10) + le16(10) + le16(40) + le16(12) + le16(it.id) + le16(0) +
         le16(0);
  // The items are written right behind the header whatever first says, so first = 200 yields a
  // template whose offset points outside it.
  const std::string header = le16(static_cast<unsigned>(14 + t.size() + extra.size())) + le16(0) + le16(850) +
                             le16(first) + le16(focus) + le16(0xFFFF) + le16(0);
  return header + t + extra;
}

class Resources : public Gui {
 protected:
  // A null file means the program's own resources, then the application's resource file if they
  // lack the number.
  static ZFHMENU loadMenu(const char *file, uint16_t id) {
    ZFR_MENU m = record<ZFR_MENU>(ZFRT_MENU);
    m.resourceFile = file;
    m.id = id;
    return ZFUSERLOADMENU(&m);
  }
  static ZFHWND loadDialog(const char *file, uint16_t id) {
    ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
    d.resourceFile = file;
    d.dialogId = id;
    ZFR_EVENTMASK m = masks();
    return ZFUSERLOADDIALOG(&d, nullptr, &m);
  }
  // The texts of a menu's bar as a window shows them.
  static std::string barTexts(ZFHMENU menu) {
    // The menu is read back through a real window, so the result shows what was built from the
    // template and not just that a handle came back.
    WindowRequest s = visible("Bar");
    s.a.menu = menu;
    const ZFHWND w = s.make();
    const HWND bar = VwWindowFromID(frameOf(w), FID_MENU);
    std::string out;
    const LONG n = LONGFROMMR(VwSendMsg(bar, MM_QUERYITEMCOUNT, nullptr, nullptr));
    for (LONG i = 0; i < n; ++i) {
      // Item texts are asked for by id, so each position is first turned into an id. The result
      // reads like "~File=10|~Quit=12".
      const auto id = static_cast<USHORT>(LONGFROMMR(VwSendMsg(bar, MM_ITEMIDFROMPOSITION, MPFROMLONG(i), nullptr)));
      char text[64] = "";
      VwSendMsg(bar, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text));
      out += (out.empty() ? "" : "|") + std::string(text) + "=" + std::to_string(id);
    }
    // Destroying the window leaves the menu alive: callers still destroy it themselves afterwards
    // and expect 1.
    ZFUSERDESTROYWINDOW(w);
    return out;
  }
};

TEST_F(Resources, MenusAndDialogsComeFromTheProgramOrAResourceFile) {
  const ZFHMENU own = loadMenu(nullptr, 100);
  ASSERT_NE(own, 0u);
  EXPECT_EQ(barTexts(own), "~File=10|~Edit=20|~Help=30");
  const std::string bytes = builtResFile();
  ASSERT_FALSE(bytes.empty());
  // The file goes into the emulated root, where the client finds it under its drive-letter path.
  root_.write("C:\\ZF.RES", bytes);
  // 299 comes first in the file: a resource of the same type with another number is passed.
  const ZFHMENU fromFile = loadMenu("C:\\ZF.RES", 300);
  ASSERT_NE(fromFile, 0u);
  EXPECT_EQ(barTexts(fromFile), "~File=10|~Quit=12");
  EXPECT_EQ(loadMenu("C:\\ZF.RES", 301), 0u);  // not there: no message, nothing made
  EXPECT_EQ(lastStatus(), ZFERR_NOTFOUND);
  const ZFHWND dlg = loadDialog("C:\\ZF.RES", 400);
  ASSERT_NE(dlg, 0u);
  // One record serves both queries below; the class id tells which control was found.
  ZFR_CONTROL c = record<ZFR_CONTROL>(ZFRT_CONTROL);
  EXPECT_EQ(ZFUSERQUERYCONTROL(dlg, 0, 401, &c, nullptr), 1);
  EXPECT_EQ(+c.classId, ZFC_CTL_PUSHBUTTON);
  EXPECT_EQ(ZFUSERQUERYCONTROL(dlg, 0, 402, &c, nullptr), 1);
  EXPECT_EQ(+c.classId, ZFC_CTL_ENTRYFIELD);
  ::testing::internal::CaptureStderr();
  // C:\ZF.RES has dialog 400, but a file named in an earlier call is not searched when none is
  // named now.
  EXPECT_EQ(loadDialog(nullptr, 400), 0u);  // not the program's, and no "client.res"
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ZF]: Cannot open resource file 'client.res'.\n");
  EXPECT_EQ(ZFUSERDESTROYDIALOG(dlg), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(fromFile), 1);
  EXPECT_EQ(ZFUSERDESTROYMENU(own), 1);
}

// The client named "demo" looks for "demo.res".
class NlsPath : public Resources {
 protected:
  // The constructor runs before SetUp, so the name is in place when the base fixture sets up.
  NlsPath() { name_ = "demo"; }
  void SetUp() override {
    // Both variables are cleared before the base SetUp, so the caller's environment cannot steer
    // the search. The old values are kept for TearDown.
    for (const char *v : {"NLSPATH", "LANG"}) {
      const char *old = std::getenv(v);
      // An empty optional records that the variable was unset, which differs from set but empty
      // and is restored with unsetenv.
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
    Resources::SetUp();
  }
  void TearDown() override {
    // The reverse of SetUp: the base fixture is taken down first, then the environment comes back.
    Resources::TearDown();
    for (const auto &[name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // Loads menu 300 as the program's resources would not have it; what the standard error
  // stream got meanwhile.
  static bool load(std::string &err) {
    ::testing::internal::CaptureStderr();
    // The captured stream is collected before anything else happens, so err holds just what the
    // load wrote. A loaded menu is destroyed at once, because callers need only the yes or no.
    const ZFHMENU m = loadMenu(nullptr, 300);
    err = ::testing::internal::GetCapturedStderr();
    if (m) ZFUSERDESTROYMENU(m);
    return m != 0;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NlsPath, TheBareNameThenEachEntryWithLangAndTheName) {
  const std::string good = builtResFile(), none;  // an empty file opens but holds nothing
  const std::string missing = "[ZF]: Cannot open resource file 'demo.res'.\n";
  ASSERT_FALSE(good.empty());
  std::string err;
  // Without NLSPATH only the bare name is tried.
  root_.write("C:\\res\\demo.res", good);
  // The file is in C:\res, which the bare name "demo.res" does not reach.
  EXPECT_FALSE(load(err));
  EXPECT_EQ(err, missing);
  ::setenv("NLSPATH", "res/%L/%N;res/%N", 1);
  ::setenv("LANG", "de", 1);
  // With NLSPATH "res/%L/%N;res/%N" and LANG "de" the order is demo.res, res/de/demo.res,
  // res/demo.res. Where several files exist, just one is good, so loading shows which was picked.
  // In "the first that opens is used" the empty demo.res ends the search although good files
  // follow, and since a file did open there is no message.
  struct Case {
    const char *what;
    const char *bare, *de, *plain;  // contents, or null for no file
    bool loads;
    bool message;
  } cases[] = {
      {"only res/demo.res", nullptr, nullptr, "good", true, false},
      {"res/de/demo.res before res/demo.res", nullptr, "good", "none", true, false},
      {"demo.res before the others", "good", "none", "none", true, false},
      {"the first that opens is used", "none", "good", "good", false, false},
      {"no file at all", nullptr, nullptr, nullptr, false, true},
  };
  for (const Case &c : cases) {
    const std::pair<const char *, const char *> files[] = {
        {"C:\\demo.res", c.bare}, {"C:\\res\\de\\demo.res", c.de}, {"C:\\res\\demo.res", c.plain}};
    // Files of the row before are removed first; a null column has to mean that the file is
    // absent.
    for (const auto &[path, what] : files) {
      ::unlink(root_.host(path).c_str());
      if (what) root_.write(path, std::string(what) == "good" ? good : none);
    }
    EXPECT_EQ(load(err), c.loads) << c.what;
    EXPECT_EQ(err, c.message ? missing : "") << c.what;
  }
  // "%" before any other character stands for that character.
  ::setenv("NLSPATH", "r%es/%N", 1);
  // "r%es" becomes "res". The last row left no demo.res anywhere, so success here can come only
  // from this entry.
  root_.write("C:\\res\\demo.res", good);
  EXPECT_TRUE(load(err));
}

TEST_F(Resources, FilesAndTemplatesOutsideTheFormatsAreRefused) {
  // A bar item with a submenu, then a textless item: well-formed, so the refusals below are due to
  // the one thing each row changes.
  const std::string fine =
      menuTemplate({{0x11, 10, "~File", menuTemplate({{0x1, 11, "~Open", ""}})}, {0x4, 0, "", ""}});
  const std::string longName(256, 'N');
  // The limits are tested from both sides: type names of 255 and 256 characters, submenus 16 and
  // 17 deep. A size of 0xFFFFFFFF added to the data's offset 12 wraps to 11 in 32 bits, so a sum
  // in that width would let it through. With "abc" and a delta of -1 the stated length is 19 of 20
  // bytes, which leaves out the text's ending zero.
  struct Case {
    const char *what;
    std::string file;
    bool loads;
  } menus[] = {
      {"a well-formed menu", resource(3, 5, fine), true},
      {"version 1 with its two more header bytes", resource(3, 5, menuTemplate({{0x1, 1, "a", ""}}, 1)), true},
      {"a named type before the menu", namedResource("MENU", 5, "junk") + resource(3, 5, fine), true},
      {"a type name of 255 characters", namedResource(std::string(255, 'T'), 5, "junk") + resource(3, 5, fine), true},
      {"a type name over 255 characters", namedResource(longName, 5, "junk") + resource(3, 5, fine), false},
      {"a data size past the end of the file", resource(3, 5, fine, 100000), false},
      {"a data size of 4 GB", resource(3, 5, fine, 0xFFFFFFFF), false},
      {"a header cut short", resource(3, 5, fine).substr(0, 7), false},
      {"version 2", resource(3, 5, menuTemplate({{0x1, 1, "a", ""}}, 2)), false},
      {"a template length past the data", resource(3, 5, menuTemplate({{0x1, 1, "a", ""}}, 0, 40)), false},
      {"a template length under its header", resource(3, 5, le16(4) + le16(0) + le16(0) + le16(10) + le16(0)), false},
      {"a template of 9 bytes", resource(3, 5, std::string(9, '\0')), false},
      {"an item cut short", resource(3, 5, menuTemplate({{0x1, 1, "a", ""}}, 0, -3)), false},
      {"an item text without its end", resource(3, 5, menuTemplate({{0x1, 1, "abc", ""}}, 0, -1)), false},
      {"an item text of 256 characters", resource(3, 5, menuTemplate({{0x1, 1, std::string(256, 'x'), ""}})), false},
      {"a submenu of length 0", resource(3, 5, menuTemplate({{0x11, 1, "a", le16(0) + std::string(8, '\0')}})), false},
      {"a submenu past its menu", resource(3, 5, menuTemplate({{0x11, 1, "a", le16(200) + std::string(8, '\0')}})),
       false},
      {"submenus 16 deep", resource(3, 5, nested(16)), true},
      {"submenus 17 deep", resource(3, 5, nested(17)), false},
  };
  for (const Case &c : menus) {
    // Each row overwrites the same file, and the load has to see the new contents.
    root_.write("C:\\H.RES", c.file);
    const ZFHMENU m = loadMenu("C:\\H.RES", 5);
    EXPECT_EQ(m != 0, c.loads) << c.what;
    if (m) ZFUSERDESTROYMENU(m);
  }
  // Behind two items "OK" lies at 74 and "MyClass" at 76, written in the rows as 14 + 60 and 14 +
  // 62.
  const std::string texts = "OKMyClass";
  // The first item is the dialog itself, and its children count has to match what follows: 5 with
  // one item behind it is refused. The cut row keeps 30 of 44 bytes, which is the header and 16
  // bytes of the item, while the header still states 44. A text of 40 bytes at 74 starts inside
  // the template but runs past its 83 bytes.
  struct DialogCase {
    const char *what;
    std::string tpl;
    bool loads;
  } dialogs[] = {
      {"a dialog with a push button", dialogTemplate({{1, 0, 1, 0, 0, 0, 1}, {0, 0, 3, 2, 14 + 60, 0, 7}}, texts),
       true},
      {"a named class", dialogTemplate({{1, 0, 1, 0, 0, 0, 1}, {0, 7, 14 + 62, 0, 0, 0, 7}}, texts), true},
      {"a first item past the end", dialogTemplate({{0, 0, 1, 0, 0, 0, 1}}, "", 200), false},
      {"an item cut short", dialogTemplate({{0, 0, 1, 0, 0, 0, 1}}, "").substr(0, 30), false},
      {"more children than items", dialogTemplate({{5, 0, 1, 0, 0, 0, 1}, {0, 0, 3, 0, 0, 0, 7}}, ""), false},
      {"a text past the end", dialogTemplate({{1, 0, 1, 0, 0, 0, 1}, {0, 0, 3, 40, 14 + 60, 0, 7}}, texts), false},
      {"a text offset past the end", dialogTemplate({{1, 0, 1, 0, 0, 0, 1}, {0, 0, 3, 2, 0xFFF0, 0, 7}}, texts), false},
      {"a class name past the end", dialogTemplate({{1, 0, 1, 0, 0, 0, 1}, {0, 300, 14 + 62, 0, 0, 0, 7}}, texts),
       false},
      {"a template of 9 bytes", std::string(9, '\0'), false},
  };
  for (const DialogCase &c : dialogs) {
    // The resource's own size is right in each row, so a refusal comes from the template and not
    // from the file around it.
    root_.write("C:\\H.RES", resource(4, 6, c.tpl));
    ZFR_DIALOG d = record<ZFR_DIALOG>(ZFRT_DIALOG);
    d.resourceFile = "C:\\H.RES";
    d.dialogId = 6;
    ZFR_EVENTMASK m = masks();
    const ZFHWND h = ZFUSERLOADDIALOG(&d, nullptr, &m);
    EXPECT_EQ(h != 0, c.loads) << c.what;
    // Rows that load are destroyed before the next one makes a dialog with the same number.
    if (h) ZFUSERDESTROYDIALOG(h);
  }
}

}  // namespace
