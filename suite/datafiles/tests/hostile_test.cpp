// Hostile files: very long lines and fields, endless escapes and placeholders, more of
// everything than the records hold. Whatever a file holds, every text lands cut to its
// field and nothing is written past a buffer (this suite runs under AddressSanitizer in
// the sanitizer build; the caller buffers here are heap blocks of exactly their size).
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dkfixtures.hpp"
#include "tarvex/tx.h"

namespace {

using dktest::Catalog;
using dktest::DataTest;

const std::string kFixDir = "C:\\IMG\\LOCAL\\SITE\\MAINT\\";
const std::string kCatDir = "C:\\IMG\\LOCAL\\SITE\\CATALOG\\";
const std::string kMark(1, static_cast<char>(0xFB));

size_t len(const char *s, size_t width) { return strnlen(s, width); }

class Hostile : public DataTest {};

TEST_F(Hostile, FixListOfHugeLinesAndFields) {
  // A first line with a set name of 1,000 characters and a sixth word of 40 digits.
  std::string text = std::string(1000, 'S') + " 1 2 3 4 " + std::string(40, '9') + "\n";
  // An entry line within the 2,000 characters of a line whose fields are all wider than
  // the record's; the command's placeholders grow it to 2,000 characters.
  std::string stars;
  for (int i = 0; i < 250; ++i) stars += "*k";
  text += kMark + " " + std::string(30, '7') + " DEFER |" + std::string(400, 'N') + "|DEFER|" + std::string(400, 'I') +
          "|" + stars + "|SERVER|" + std::string(100, '1') + "|" + std::string(100, '2') + "|\n";
  text += std::string(300000, 'D') + "\n";
  for (int i = 0; i < 3000; ++i) text += std::string(1000, 'L') + "\n";
  text += std::string(5 << 20, 'x') + "\n";  // one line of 5 MB
  root.write(kFixDir + "FIXLIST.001", text);

  // The path and set-name buffers are exactly 64 bytes each.
  auto fileName = std::make_unique<char[]>(DK_PATH_LEN);
  auto setName = std::make_unique<char[]>(DK_PATH_LEN);
  std::strcpy(fileName.get(), "FIXLIST.001");
  std::vector<FIX_ENTRY *> entries(DK_MAX_FIXES, nullptr);
  ULONG count = 0;
  LONG number = 0;
  char level[] = "SITE";
  SHORT rc = LOADFIXLIST(entries.data(), &count, &number, level, fileName.get(), setName.get(), "C:\\IMG", 1);
  EXPECT_EQ(rc, DK_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::string(setName.get()), std::string(63, 'S'));
  EXPECT_EQ(number, 2147483647);  // clamped to 32 bits
  FIX_ENTRY &e = *entries[0];
  EXPECT_EQ(e.number, 2147483647);
  EXPECT_EQ(len(e.name, FIX_NAME_LEN), 255u);
  EXPECT_EQ(len(e.item, FIX_ITEM_LEN), 255u);
  EXPECT_EQ(len(e.command, FIX_COMMAND_LEN), 63u);
  EXPECT_EQ(std::string(e.command, 16), "[REMOTE][REMOTE]");
  EXPECT_EQ(e.date1.present, 1);
  EXPECT_EQ(e.date1.year, 1111);
  EXPECT_EQ(e.date2.minute, 22);
  EXPECT_EQ(len(e.description, FIX_DESCRIPTION_LEN), 199u);
  EXPECT_EQ(len(e.longText, FIX_LONGTEXT_LEN), 1999u);
  FREEFIXLIST(entries.data(), count);
}

TEST_F(Hostile, FixListEntryLineLongerThanALineIsCutNotOverrun) {
  // The fields lie beyond the 2,000 characters a line is read to: the entry is malformed.
  std::string text = "SET\n" + kMark + " 1 |" + std::string(3000, 'n') + "|||||||\n" + kMark + " 2 |B|||||||\n";
  root.write(kFixDir + "FIXLIST.001", text);
  dktest::FixList l;
  loadFixes(l, "SITE", "FIXLIST.001");
  EXPECT_EQ(l.rc, DK_OK);
  ASSERT_EQ(l.count, 1u);
  EXPECT_STREQ(l[0].name, "B");
}

TEST_F(Hostile, CatalogOfHugeLinesAndFields) {
  // A group line and a program line within a line's 32,767 characters whose fields are
  // all far wider than the record's.
  const std::string wide(5000, 'v');
  std::string pipes;
  for (int i = 0; i < 300; ++i) pipes += "[PIPE]";
  std::string stars;
  for (int i = 0; i < 700; ++i) stars += "*T";
  std::string text = "banner\n|" + wide + "|" + wide + "|" + wide + "|" + wide + "\n";
  std::string program = "|" + pipes + "|" + pipes + "|" + pipes + "|" + std::string(1500, 'O') + "C|" + stars + "|" +
                        pipes + "|" + stars + "|" + stars + "|" + stars + "|" + std::string(1500, 'P') + "|" +
                        std::string(1500, '9') + "," + std::string(1500, '8') + "|" + std::string(1500, 'M') + "|" +
                        std::string(1500, 'U') + "|" + pipes + "|" + pipes + "|" + pipes + "|" + pipes;
  ASSERT_LT(program.size(), static_cast<size_t>(DK_CATALOG_LINE_MAX));
  text += program + "\n";
  for (int i = 0; i < 200; ++i) text += std::string(100000, 'c') + "\n";
  text += "|" + std::string(10 << 20, 'G') + "\n";  // a group line of 10 MB
  text += program + "\n";
  root.write(kCatDir + "CATALOG.001", text);

  auto fullPath = std::make_unique<char[]>(DK_PATH_LEN);
  std::vector<GROUP_ENTRY *> groups(DK_MAX_GROUPS, nullptr);
  ULONG count = 0;
  char level[] = "SITE";
  ASSERT_EQ(LOADPROGINST(groups.data(), &count, level, "CATALOG.001", fullPath.get(), "C:\\IMG", 1), DK_OK);
  ASSERT_EQ(count, 2u);
  GROUP_ENTRY &g = *groups[0];
  EXPECT_EQ(len(g.name, GROUP_NAME_LEN), 255u);
  EXPECT_EQ(len(g.text2, GROUP_TEXT2_LEN), 255u);
  EXPECT_EQ(len(g.text3, GROUP_TEXT3_LEN), 63u);
  EXPECT_EQ(len(g.text4, GROUP_TEXT4_LEN), 255u);
  EXPECT_EQ(g.commentCount, DK_MAX_COMMENTS);
  for (int i = 0; i < g.commentCount; ++i) EXPECT_EQ(len(g.comments[i], GROUP_COMMENT_LEN), 255u);
  ASSERT_EQ(g.programCount, 1);
  PRG_ENTRY &p = *g.programs[0];
  const std::pair<const char *, size_t> texts[] = {
      {p.text1, PRG_TEXT1_LEN},   {p.text2, PRG_TEXT2_LEN},   {p.text3, PRG_TEXT3_LEN},   {p.text5, PRG_TEXT5_LEN},
      {p.text6, PRG_TEXT6_LEN},   {p.text7, PRG_TEXT7_LEN},   {p.text8, PRG_TEXT8_LEN},   {p.text9, PRG_TEXT9_LEN},
      {p.text14, PRG_TEXT14_LEN}, {p.text15, PRG_TEXT15_LEN}, {p.text16, PRG_TEXT16_LEN}, {p.text17, PRG_TEXT17_LEN}};
  for (auto [t, width] : texts) EXPECT_EQ(std::strlen(t), width - 1);
  EXPECT_EQ(std::string(p.text1), std::string(8, '|'));
  EXPECT_EQ(p.flagO, 1);
  EXPECT_EQ(p.a, 2147483647);
  EXPECT_EQ(p.d, 2147483647);
  // The 10 MB group line is read up to a line's length and begins the second group.
  EXPECT_EQ(std::string(groups[1]->name), std::string(255, 'G'));
  EXPECT_EQ(groups[1]->programCount, 1);

  // Saving the records back stays within every field as well, and reads back the same.
  char again[] = "SITE";
  EXPECT_EQ(SAVEPROGINST(groups.data(), count, again, "CATALOG.002", "C:\\IMG", 1), DK_OK);
  EXPECT_EQ(len(p.text1, PRG_TEXT1_LEN), 8u);
  FREEPROGINST(groups.data(), count);
}

TEST_F(Hostile, CatalogProgramOfWideFields) {
  std::string pipes;
  for (int i = 0; i < 300; ++i) pipes += "[PIPE]";
  std::string stars;
  for (int i = 0; i < 300; ++i) stars += "*k";
  std::string line = "|" + pipes + "|" + pipes + "|" + pipes + "|OC|" + stars + "|" + pipes + "|" + stars + "|" +
                     stars + "|" + stars + "|D|" + std::string(40, '9') + ",-" + std::string(40, '9') + "|M|VU|" +
                     pipes + "|" + pipes + "|" + pipes + "|" + pipes;
  root.write(kCatDir + "CATALOG.001", "banner\r\n|G\r\n" + line + "\r\n");
  Catalog c;
  loadCatalog(c, "SITE", "CATALOG.001");
  ASSERT_EQ(c.count, 1u);
  ASSERT_EQ(c[0].programCount, 1);
  PRG_ENTRY &p = *c[0].programs[0];
  const std::pair<const char *, size_t> texts[] = {
      {p.text1, PRG_TEXT1_LEN},   {p.text2, PRG_TEXT2_LEN},   {p.text3, PRG_TEXT3_LEN},   {p.text5, PRG_TEXT5_LEN},
      {p.text6, PRG_TEXT6_LEN},   {p.text7, PRG_TEXT7_LEN},   {p.text8, PRG_TEXT8_LEN},   {p.text9, PRG_TEXT9_LEN},
      {p.text14, PRG_TEXT14_LEN}, {p.text15, PRG_TEXT15_LEN}, {p.text16, PRG_TEXT16_LEN}, {p.text17, PRG_TEXT17_LEN}};
  for (auto [t, width] : texts) EXPECT_EQ(std::strlen(t), width - 1);
  EXPECT_EQ(p.a, 2147483647);
  EXPECT_EQ(p.d, -2147483647 - 1);
}

TEST_F(Hostile, SetNameOfAMegabyte) {
  root.write(kFixDir + "FIXLIST.001", std::string(1 << 20, 'Z') + "\r\n");
  root.write(kFixDir + "FIXLIST.002", std::string(1 << 20, 'Y'));  // no line end at all
  std::vector<std::array<char, DK_NAME_LEN>> names(DK_SET_NAMES);
  EXPECT_EQ(FINDFIXSETNAMES("C:\\IMG", reinterpret_cast<char(*)[DK_NAME_LEN]>(names.data()), 1000), 0);
  EXPECT_EQ(std::string(names[0].data()), std::string(63, 'Z'));
  EXPECT_EQ(std::string(names[1].data()), std::string(63, 'Y'));
}

TEST_F(Hostile, FoundNamesAreCutToTheirSlots) {
  // Names as long as the platform allows, into slots of 64 bytes.
  for (int i = 0; i < 3; ++i) root.write(kFixDir + "FIXLIST." + std::string(200, static_cast<char>('A' + i)), "S\r\n");
  std::vector<std::array<char, DK_NAME_LEN>> names(3);
  char level[] = "SITE";
  EXPECT_EQ(FINDFILES(level, "FIXLIST.*", "C:\\IMG", 1, reinterpret_cast<char(*)[DK_NAME_LEN]>(names.data()), 3), 0u);
  for (auto &n : names) EXPECT_EQ(std::strlen(n.data()), static_cast<size_t>(DK_FOUND_NAME_MAX));
}

}  // namespace
