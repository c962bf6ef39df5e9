// Program catalogs: a banner, then per group its group line, program lines of 17 fields
// and comment lines.
#include <cstdlib>
#include <cstring>

#include "datakit_impl.hpp"
#include "tarvex/tx.h"

using namespace datakit;

namespace {

// Converts program catalogs between text files and GROUP_ENTRY and PRG_ENTRY records in memory.
// LOADPROGINST splits each line that begins with a bar and counts its non-empty pieces: one to
// kGroupPieces make a group line for fillGroup, other counts a program line for parseProgram.
// SAVEPROGINST builds the same lines through groupLine and programLine, which also rewrite texts
// in the caller's records. Reader and writer must agree on field order, on the code letters and on
// "." standing for an empty field. The INIT functions allocate a record with its texts, and the
// FREE functions release a record with what it owns.
constexpr size_t kGroupPieces = 4;

const char *catalogSubdir(USHORT mode) { return mode ? "CATALOG" : "PROGINST"; }

// Replaces every occurrence in one pass; for "|" and "[PIPE]" this is what searching
// again from the start gives, since neither replacement can form the other text.
std::string replaceAll(std::string_view text, std::string_view find, std::string_view with) {
  // find must not be empty: an empty one would match at pos forever. For "a|b" the loop appends
  // "a" and "[PIPE]" and moves pos to 2, and the tail "b" is added after it.
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(find, pos)) != std::string_view::npos; pos = hit + find.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(with);
  }
  out.append(text.substr(pos));
  return out;
}
std::string escape(std::string_view t) { return replaceAll(t, "|", "[PIPE]"); }
std::string unescape(std::string_view t) { return replaceAll(t, "[PIPE]", "|"); }

// Escapes (and strips) a record text in place, cut to its field; the whole escaped text,
// uncut, is what the file receives, so reading it back gives the text again.
std::string escapeInPlace(CHAR *text, size_t width, bool strip) {
  // The record itself ends up holding the escaped form, so a caller sees "a[PIPE]b" after saving
  // "a|b". The replacement holds no bar, so a second save does not escape it again.
  std::string full = escape(field(text, width));
  if (strip) full = std::string(stripView(full));
  putField(text, width, full);
  return full;
}

std::string stripInPlace(CHAR *text, size_t width) {
  // Unlike escapeInPlace this only trims, in the record as well as in the returned text.
  std::string s(stripView(field(text, width)));
  putField(text, width, s);
  return s;
}

std::string orDot(std::string s) { return s.empty() ? "." : s; }

// Normalizes the record's texts first and then derives the codes from it. Text 9 has to be handled
// before the flags, because the letter C depends on whether it is empty.
std::string programLine(PRG_ENTRY &p, USHORT platformFlag) {
  std::string f1 = escapeInPlace(p.text1, PRG_TEXT1_LEN, true);
  std::string f2 = escapeInPlace(p.text2, PRG_TEXT2_LEN, false);
  std::string f3 = escapeInPlace(p.text3, PRG_TEXT3_LEN, false);
  std::string f5 = stripInPlace(p.text5, PRG_TEXT5_LEN);
  if (f5.empty()) {
    // The dot goes into the caller's record too, not just into the line; parseProgram turns it
    // back into an empty text.
    f5 = ".";
    putField(p.text5, PRG_TEXT5_LEN, f5);
  }
  std::string f6 = escapeInPlace(p.text6, PRG_TEXT6_LEN, false);
  std::string f9 = stripInPlace(p.text9, PRG_TEXT9_LEN);
  if (f9 == ".") {
    // "." alone reads back as no text: the text keeps one blank behind the dot.
    f9 = ". ";
    putField(p.text9, PRG_TEXT9_LEN, f9);
  }
  std::string f14 = escapeInPlace(p.text14, PRG_TEXT14_LEN, false);
  std::string f15 = escapeInPlace(p.text15, PRG_TEXT15_LEN, false);
  std::string f16 = escapeInPlace(p.text16, PRG_TEXT16_LEN, false);
  std::string f17 = escapeInPlace(p.text17, PRG_TEXT17_LEN, false);

  std::string f4;
  // The letters must match the switch in parseProgram. The reader takes them in any order, so the
  // order here only fixes how the file looks.
  const std::pair<char, USHORT> flags[] = {
      {'O', p.flagO}, {'P', p.flagP}, {'H', p.flagH}, {'I', p.flagI}, {'N', p.flagN}, {'R', p.flagR}, {'T', p.flagT},
      {'X', p.flagX}, {'B', p.flagB}, {'1', p.flag1}, {'2', p.flag2}, {'M', p.flagM}, {'Y', p.flagY}, {'*', p.star}};
  for (auto [letter, set] : flags) {
    if (!set) continue;
    // Settings tied to the platform (1, 2, and below E, W, D, V) are written only with
    // platformFlag; saving without it leaves them out of the file.
    if ((letter == '1' || letter == '2') && !platformFlag) continue;
    f4 += letter;
  }
  if (p.suPair == 1) f4 += 'S';
  if (p.suPair == 2) f4 += 'U';
  // This pair is numbered the other way round from its neighbours: E is 2 and W is 1, while S, F
  // and D are 1. parseProgram uses the same values.
  if (platformFlag && p.ewPair == 2) f4 += 'E';
  if (platformFlag && p.ewPair == 1) f4 += 'W';
  if (p.fgPair == 1) f4 += 'F';
  if (p.fgPair == 2) f4 += 'G';
  if (platformFlag && p.dvPair == 1) f4 += 'D';
  if (platformFlag && p.dvPair == 2) f4 += 'V';
  // C comes from the text, not from p.flagC: the reader takes field 9 only when it has seen C, so
  // the two must appear together.
  if (!f9.empty()) f4 += 'C';

  static const char kCode10[] = "DFWPR";
  // The code is an index into the letters, so 2 gives "W"; the range check keeps other values from
  // reading outside the table.
  std::string f10 = p.code10 >= 0 && p.code10 <= 4 ? std::string(1, kCode10[p.code10]) : ".";
  std::string f11 = ".";
  // Four zeros are written as ".", which the reader's number conversion turns into zeros again.
  if (p.a || p.b || p.c || p.d)
    f11 = std::to_string(p.a) + ',' + std::to_string(p.b) + ',' + std::to_string(p.c) + ',' + std::to_string(p.d);
  std::string f12;
  if (p.code12 == 1) f12 += 'M';
  if (p.code12 == 2) f12 += 'X';
  if (p.code12 == 3) f12 += 'I';
  // N is independent of the letter before it, so "MN" means code12 is 1 and nWord is 0. Without N
  // the reader keeps the 1 that PRG_INIT sets.
  if (p.nWord == 0) f12 += 'N';
  std::string f13 = std::string(p.iCode == 1 ? "I" : "V") + (p.puCode == 0 ? "P" : "U");

  // Fields 1 to 3 may stay empty, as the reader would keep a dot there as text. The dots in the
  // later fields hold the columns in place and keep the line well above kGroupPieces non-empty
  // pieces, so it cannot be taken for a group line.
  std::string line = "|" + f1 + '|' + f2 + '|' + f3 + '|' + orDot(f4) + '|' + f5 + '|' + orDot(f6) + '|' +
                     orDot(std::string(field(p.text7, PRG_TEXT7_LEN))) + '|' +
                     orDot(std::string(field(p.text8, PRG_TEXT8_LEN))) + '|' + orDot(f9) + '|' + f10 + '|' + f11 + '|' +
                     orDot(f12) + '|' + f13 + '|' + orDot(f14) + '|' + orDot(f15) + '|' + orDot(f16);
  // The last field is simply left out when empty, so a line has 16 or 17 fields.
  if (!f17.empty()) line += '|' + f17;
  return line;
}

std::string groupLine(GROUP_ENTRY &g) {
  std::string name = escapeInPlace(g.name, GROUP_NAME_LEN, true);
  std::string line = "|" + name;
  std::string_view t2 = field(g.text2, GROUP_TEXT2_LEN), t3 = field(g.text3, GROUP_TEXT3_LEN),
                   t4 = field(g.text4, GROUP_TEXT4_LEN);
  auto blank = [](std::string_view t) { return stripView(t).empty(); };
  // A group line needs a non-empty piece: a group without a name is written with its three
  // texts (as "." when blank), which read back as no texts, rather than as a bare "|",
  // which would read as a program line of the group before.
  if (name.empty() || !blank(t2) || !blank(t3) || !blank(t4)) {
    // All three texts are written as soon as one is needed, so each keeps its position. With a
    // name that makes four non-empty pieces, exactly the limit for a group line.
    for (std::string_view t : {t2, t3, t4}) {
      line += '|';
      line += blank(t) ? std::string_view(".") : t;
    }
  }
  return line;
}

// A read field that is "." leaves the text empty.
std::string_view undot(std::string_view s) { return s == "." ? std::string_view() : s; }

// Expects a record fresh from PRG_INIT: letters that are absent change nothing, so the defaults
// set there show through.
void parseProgram(const std::vector<std::string_view> &fields, PRG_ENTRY &p) {
  // Fields count from 1 here, as in the line format; a field past the end of a short line reads as
  // empty.
  auto at = [&](size_t k) { return k <= fields.size() ? fields[k - 1] : std::string_view(); };
  auto exists = [&](size_t k) { return k <= fields.size(); };

  putField(p.text1, PRG_TEXT1_LEN, stripView(unescape(at(1))));
  putField(p.text2, PRG_TEXT2_LEN, unescape(at(2)));
  putField(p.text3, PRG_TEXT3_LEN, unescape(at(3)));
  for (char c : upperAscii(at(4))) {
    switch (c) {
      case 'O': p.flagO = 1; break;
      case 'P': p.flagP = 1; break;
      case 'H': p.flagH = 1; break;
      case 'I': p.flagI = 1; break;
      case 'N': p.flagN = 1; break;
      case 'R': p.flagR = 1; break;
      case 'T': p.flagT = 1; break;
      case 'X': p.flagX = 1; break;
      case 'B': p.flagB = 1; break;
      case '1': p.flag1 = 1; break;
      case '2': p.flag2 = 1; break;
      case 'M': p.flagM = 1; break;
      case 'Y': p.flagY = 1; break;
      case '*': p.star = 1; break;
      case 'S': p.suPair = 1; break;
      case 'U': p.suPair = 2; break;
      case 'E': p.ewPair = 2; break;
      case 'W': p.ewPair = 1; break;
      case 'F': p.fgPair = 1; break;
      case 'G': p.fgPair = 2; break;
      case 'D': p.dvPair = 1; break;
      case 'V': p.dvPair = 2; break;
      case 'C': p.flagC = 1; break;
      default: break;
    }
  }
  // undot returns a view into the temporary string, which lives only until the end of this
  // statement. The copy by putField must therefore stay in the same expression.
  putField(p.text5, PRG_TEXT5_LEN, undot(expandPlaceholders(at(5))));
  putField(p.text6, PRG_TEXT6_LEN, undot(unescape(at(6))));
  putField(p.text7, PRG_TEXT7_LEN, undot(expandPlaceholders(at(7))));
  putField(p.text8, PRG_TEXT8_LEN, undot(expandPlaceholders(at(8))));
  if (p.flagC && exists(9) && at(9) != ".") putField(p.text9, PRG_TEXT9_LEN, expandPlaceholders(at(9)));
  for (char c : upperAscii(at(10))) {
    const char *hit = std::strchr("DFWPR", c);
    if (c && hit) p.code10 = static_cast<LONG>(hit - "DFWPR");
  }
  if (exists(11)) {
    auto parts = split(at(11), ',');
    size_t n = parts.size();
    LONG *slots[3] = {&p.a, &p.b, &p.c};
    // The last piece never goes into a slot, since it belongs to d. "3,9" gives a = 3 and d = 9,
    // and "7" alone gives d = 7.
    for (size_t i = 0; i + 1 < n && i < 3; ++i) *slots[i] = toNumber(parts[i]);
    // The rest after the third comma (or after the last one) is d.
    size_t restFrom = 0, commas = 0;
    std::string_view f = at(11);
    for (size_t i = 0; i < f.size() && commas < 3; ++i)
      if (f[i] == ',') {
        ++commas;
        restFrom = i + 1;
      }
    // For "1,2,3,4,5" the rest is "4,5", and the conversion stops at the comma, so d is 4.
    p.d = toNumber(f.substr(restFrom));
  }
  for (char c : upperAscii(at(12))) {
    if (c == 'M') p.code12 = 1;
    if (c == 'X') p.code12 = 2;
    if (c == 'I') p.code12 = 3;
    if (c == 'N') p.nWord = 0;
  }
  // V needs no case, because iCode is already 0 in a new record.
  for (char c : upperAscii(at(13))) {
    if (c == 'I') p.iCode = 1;
    if (c == 'P') p.puCode = 0;
    if (c == 'U') p.puCode = 1;
  }
  putField(p.text14, PRG_TEXT14_LEN, undot(unescape(at(14))));
  putField(p.text15, PRG_TEXT15_LEN, undot(unescape(at(15))));
  putField(p.text16, PRG_TEXT16_LEN, undot(unescape(at(16))));
  putField(p.text17, PRG_TEXT17_LEN, undot(unescape(at(17))));
}

void fillGroup(GROUP_ENTRY &g, const std::vector<std::string_view> &pieces) {
  // There can be more than four pieces, since only non-empty ones are counted: "|A||||B" counts
  // two and is a group line, and its fifth piece is ignored.
  if (pieces.size() > 0) putField(g.name, GROUP_NAME_LEN, pieces[0]);
  if (pieces.size() > 1 && pieces[1] != ".") putField(g.text2, GROUP_TEXT2_LEN, pieces[1]);
  if (pieces.size() > 2 && pieces[2] != ".") putField(g.text3, GROUP_TEXT3_LEN, pieces[2]);
  if (pieces.size() > 3 && pieces[3] != ".") putField(g.text4, GROUP_TEXT4_LEN, pieces[3]);
}

}  // namespace

extern "C" {

PRG_ENTRY *PRG_INIT(void) {
  // Zeroed memory matters here: if a later allocation fails, PRG_FREE meets null in the slots not
  // yet filled, and freeing null does nothing.
  auto *p = static_cast<PRG_ENTRY *>(std::calloc(1, sizeof(PRG_ENTRY)));
  if (!p) return nullptr;
  const std::pair<CHAR **, size_t> texts[] = {
      {&p->text1, PRG_TEXT1_LEN},   {&p->text2, PRG_TEXT2_LEN},   {&p->text3, PRG_TEXT3_LEN},
      {&p->text5, PRG_TEXT5_LEN},   {&p->text6, PRG_TEXT6_LEN},   {&p->text7, PRG_TEXT7_LEN},
      {&p->text8, PRG_TEXT8_LEN},   {&p->text14, PRG_TEXT14_LEN}, {&p->text9, PRG_TEXT9_LEN},
      {&p->text15, PRG_TEXT15_LEN}, {&p->text16, PRG_TEXT16_LEN}, {&p->text17, PRG_TEXT17_LEN}};
  for (auto [slot, width] : texts) {
    *slot = newText(width);
    if (!*slot) {
      PRG_FREE(p);
      return nullptr;
    }
  }
  // These two defaults are not zero because the file marks the opposite case, with N and P.
  p->nWord = 1;
  p->puCode = 1;
  return p;
}

SHORT PRG_FREE(PRG_ENTRY *program) {
  if (!program) return 0;
  // Must name the same texts as the table in PRG_INIT; a text added there and not here would leak.
  for (CHAR *t : {program->text1, program->text2, program->text3, program->text5, program->text6, program->text7,
                  program->text8, program->text14, program->text9, program->text15, program->text16, program->text17})
    std::free(t);
  std::free(program);
  return 0;
}

GROUP_ENTRY *GROUP_INIT(void) {
  auto *g = static_cast<GROUP_ENTRY *>(std::calloc(1, sizeof(GROUP_ENTRY)));
  if (!g) return nullptr;
  g->name = newText(GROUP_NAME_LEN);
  g->text2 = newText(GROUP_TEXT2_LEN);
  g->text3 = newText(GROUP_TEXT3_LEN);
  g->text4 = newText(GROUP_TEXT4_LEN);
  if (!g->name || !g->text2 || !g->text3 || !g->text4) {
    GROUP_FREE(g);
    return nullptr;
  }
  return g;
}

SHORT GROUP_FREE(GROUP_ENTRY *group) {
  if (!group) return 0;
  // The counts are capped at the array sizes, so a count that is too large does not lead past the
  // arrays.
  for (USHORT i = 0; i < group->programCount && i < DK_MAX_PROGRAMS; ++i) PRG_FREE(group->programs[i]);
  for (USHORT i = 0; i < group->commentCount && i < DK_MAX_COMMENTS; ++i) std::free(group->comments[i]);
  std::free(group->name);
  std::free(group->text2);
  std::free(group->text3);
  std::free(group->text4);
  std::free(group);
  return 0;
}

SHORT FREEPROGINST(GROUP_ENTRY **groups, ULONG count) {
  if (!groups) return 0;
  for (ULONG i = 0; i < count; ++i) {
    GROUP_FREE(groups[i]);
    // Clearing the slot means a second call with the same array frees nothing twice.
    groups[i] = nullptr;
  }
  return 0;
}

// Looks up the path, creating missing directories on the way, and fills groups from the file. The
// path is handed out before the file is opened, so the caller gets it even when the result is
// DK_NOT_OPENED. The loaded groups belong to the caller, to be released with FREEPROGINST.
SHORT LOADPROGINST(GROUP_ENTRY **groups, ULONG *count, CHAR *level, const CHAR *catalogName, CHAR *fullPath,
                   const CHAR *base, USHORT platformFlag) {
  if (count) *count = 0;
  std::string path;
  if (levelPath(platformFlag, true, base, catalogSubdir(suiteMode()), path, catalogName, level) != PathCode::Ok)
    return DK_NO_LEVEL;
  if (fullPath) putField(fullPath, DK_PATH_LEN, path);
  if (!groups) return DK_NOT_OPENED;
  FILE *f = TxFopen(path.c_str(), "r");
  if (!f) return DK_NOT_OPENED;
  GROUP_ENTRY *current = GROUP_INIT();
  if (!current) {
    std::fclose(f);
    return DK_NOT_OPENED;
  }
  // The first group exists before any line is read, so a file without a group line still yields
  // one empty group and a count of 1. The first group line fills this record; later ones get a new
  // record.
  groups[0] = current;
  ULONG begun = 1;
  bool started = false;

  std::string line;
  // A last line without a newline ends the loop unprocessed, which is why SAVEPROGINST closes its
  // text with one.
  while (readLine(f, line, DK_CATALOG_LINE_MAX) == '\n') {
    // Lines before the first group line are dropped, and that is how the banner stays out of the
    // records. After it, empty lines count as comments too.
    if (line.empty() || line[0] != '|') {
      if (started && current->commentCount < DK_MAX_COMMENTS) {
        CHAR *c = newText(GROUP_COMMENT_LEN);
        if (!c) continue;
        putField(c, GROUP_COMMENT_LEN, line);
        current->comments[current->commentCount++] = c;
      }
      continue;
    }
    // Dropping the leading bar makes piece 0 the first field. The pieces are views into line, so
    // their text must be copied before the next line is read.
    auto pieces = split(std::string_view(line).substr(1), '|');
    size_t filled = 0;
    for (auto p : pieces) filled += !p.empty();
    if (filled >= 1 && filled <= kGroupPieces) {
      if (started) {
        if (begun >= DK_MAX_GROUPS) break;  // the caller's array holds no more
        GROUP_ENTRY *g = GROUP_INIT();
        if (!g) break;
        groups[begun++] = current = g;
      }
      started = true;
      fillGroup(*current, pieces);
    } else if (started && current->programCount < DK_MAX_PROGRAMS) {
      PRG_ENTRY *p = PRG_INIT();
      if (!p) continue;
      parseProgram(pieces, *p);
      current->programs[current->programCount++] = p;
    }
  }
  std::fclose(f);
  if (count) *count = begun;
  return DK_OK;
}

SHORT SAVEPROGINST(GROUP_ENTRY **groups, ULONG count, CHAR *level, const CHAR *catalogName, const CHAR *base,
                   USHORT platformFlag) {
  std::string path;
  if (levelPath(platformFlag, true, base, catalogSubdir(suiteMode()), path, catalogName, level) != PathCode::Ok)
    return DK_NOT_OPENED;
  // Copied after levelPath has upper-cased level in place, so the banner shows it in capitals.
  const std::string lvl = level;
  std::string text =
      "******************************************************************************\n"
      "* Skylane Catalog Data File                                                  *\n"
      "* This is the " +
      lvl +
      " data file.  This file should only be changed to affect  *\n"
      "* " +
      lvl +
      " entries.                                                            *\n"
      "******************************************************************************";
  for (ULONG i = 0; groups && i < count; ++i) {
    GROUP_ENTRY *g = groups[i];
    if (!g) continue;
    // Each line brings its own newline in front, as the banner ends without one.
    text += '\n' + groupLine(*g);
    for (USHORT k = 0; k < g->programCount && k < DK_MAX_PROGRAMS; ++k)
      if (g->programs[k]) text += '\n' + programLine(*g->programs[k], platformFlag);
    USHORT comments = g->commentCount < DK_MAX_COMMENTS ? g->commentCount : DK_MAX_COMMENTS;
    // A group without comments gets a lone "*" line. It loads as one comment, which the next save
    // writes unchanged.
    if (comments == 0) text += "\n*";
    for (USHORT k = 0; k < comments; ++k) {
      text += '\n';
      text.append(field(g->comments[k], GROUP_COMMENT_LEN));
    }
  }
  text += '\n';
  // The whole text is complete before the file is touched, and a failed write leaves the old
  // catalog in place. The texts rewritten in the caller's records stay rewritten even then.
  bool ok = saveReplacing(path, [&](FILE *f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); });
  return ok ? DK_OK : DK_NOT_OPENED;
}

}  // extern "C"
