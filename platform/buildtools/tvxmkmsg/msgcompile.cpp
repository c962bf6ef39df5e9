// The message compiler (see msgcompile.hpp).
#include "msgcompile.hpp"

#include <cctype>
#include <cstdint>
#include <map>
#include <vector>

#include "msgformat.hpp"

namespace tvx::msgfile {
namespace {

// One message as it is gathered from the source. The lines carry no line ends, the first being
// what follows the header on its own line, and the header's line number is kept for errors found
// only once the reading is over.
struct Message {
  char type = 'E';
  std::vector<std::string> lines;
  int line = 0;
};

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "XYZnnnnT:" at the start of a line: the prefix, the number and the type.
bool header(std::string_view line, std::string &prefix, unsigned &number, char &type) {
  // Nine characters are the shortest header, so the fixed positions below all exist.
  if (line.size() < 9 || line[8] != ':') return false;
  for (size_t i = 0; i < 3; ++i)
    if (!isAlnum(line[i])) return false;
  // The number may be left half read on failure; the prefix and type are set only on success.
  number = 0;
  for (size_t i = 3; i < 7; ++i) {
    if (!isDigit(line[i])) return false;
    number = number * 10 + static_cast<unsigned>(line[i] - '0');
  }
  if (!std::isupper(static_cast<unsigned char>(line[7]))) return false;
  prefix = std::string(line.substr(0, 3));
  type = line[7];
  return true;
}

// Low byte first, so putLe32 turns 0x12345678 into 78 56 34 12.
void putLe16(std::string &out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void putLe32(std::string &out, uint32_t v) {
  putLe16(out, v & 0xFFFF);
  putLe16(out, v >> 16);
}

// Returns false so that a caller can record the error and leave in one statement.
bool fail(CompileError &error, int line, std::string text) {
  error.line = line;
  error.text = std::move(text);
  return false;
}

}  // namespace

// Reads all messages, then builds their texts, then writes the file. The output is untouched until
// the last check has passed, so a failure leaves it as it was.
bool compile(std::string_view source, std::string &binary, CompileError &error) {
  std::string prefix;
  std::map<unsigned, Message> messages;
  Message *current = nullptr;
  int lineNo = 0;
  // The line count lets an empty source through once; it then ends at the missing prefix error.
  while (!source.empty() || lineNo == 0) {
    const size_t nl = source.find('\n');
    std::string_view line = source.substr(0, nl);
    // Without the npos case, nl + 1 would wrap to 0 and the last line would be read forever.
    source = nl == std::string_view::npos ? std::string_view() : source.substr(nl + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Dropped even in the middle of a message's text.
    if (!line.empty() && line.front() == ';') continue;

    if (prefix.empty()) {
      if (line.find_first_not_of(" \t") == std::string_view::npos) {
        if (source.empty()) break;
        continue;
      }
      if (line.size() != kPrefixLength || !isAlnum(line[0]) || !isAlnum(line[1]) || !isAlnum(line[2]))
        return fail(error, lineNo, "the first line must be the three-character prefix");
      prefix = std::string(line);
      continue;
    }

    std::string linePrefix;
    unsigned number = 0;
    char type = 0;
    // A near miss, such as a lower-case type letter, is no error here: it counts as text of the
    // current message.
    if (header(line, linePrefix, number, type)) {
      if (linePrefix != prefix)
        return fail(error, lineNo, "message prefix " + linePrefix + " differs from the file's " + prefix);
      if (!validType(type)) return fail(error, lineNo, std::string("unknown message type ") + type);
      if (messages.count(number)) return fail(error, lineNo, "message " + std::to_string(number) + " appears twice");
      // Map nodes stay put when others are inserted, so the pointer kept in current remains valid.
      Message &m = messages[number];
      m.type = type;
      m.line = lineNo;
      std::string_view text = line.substr(9);
      // Only one space is the separator; further ones belong to the text.
      if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      m.lines.emplace_back(text);
      current = &m;
      continue;
    }
    if (!current) {
      if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
      return fail(error, lineNo, "text before the first message");
    }
    current->lines.emplace_back(line);
  }
  if (prefix.empty()) return fail(error, 0, "no prefix line");

  // Texts: lines with CR LF, trailing blank lines dropped, a closing %0 keeps the last
  // line without its line end.
  std::vector<std::pair<unsigned, std::pair<char, std::string>>> texts;
  // The map runs by ascending number, which puts the table in that order whatever the order in the
  // source.
  for (auto &[number, m] : messages) {
    while (m.lines.size() > 1 && m.lines.back().find_first_not_of(" \t") == std::string::npos) m.lines.pop_back();
    std::string text;
    for (size_t i = 0; i < m.lines.size(); ++i) {
      std::string l = m.lines[i];
      const bool last = i + 1 == m.lines.size();
      // "Name:%0" as the last line gives "Name:" with no CR LF; on an earlier line the %0 stays in
      // the text.
      if (last && l.size() >= 2 && l.compare(l.size() - 2, 2, "%0") == 0) {
        text += l.substr(0, l.size() - 2);
        break;
      }
      text += l + "\r\n";
    }
    // The CR LF pairs count towards the length.
    if (text.size() > kMaxTextLength)
      return fail(error, m.line, "message " + std::to_string(number) + " is longer than 65535 bytes");
    texts.push_back({number, {m.type, std::move(text)}});
  }

  binary.clear();
  binary.push_back('\xFF');
  binary += kSignature;
  binary.push_back('\0');
  binary += prefix;
  binary.push_back(static_cast<char>(kVersion));
  putLe32(binary, static_cast<uint32_t>(texts.size()));
  putLe32(binary, static_cast<uint32_t>(kHeaderSize));
  // Offsets count from the start of the file, and the first text follows the table. With texts of
  // 10 and 7 bytes, the second offset is the first plus 10.
  uint32_t offset = static_cast<uint32_t>(kHeaderSize + texts.size() * kEntrySize);
  for (const auto &[number, t] : texts) {
    // Four digits give at most 9999, which fits 16 bits.
    putLe16(binary, number);
    binary.push_back(t.first);
    binary.push_back('\0');
    putLe32(binary, offset);
    putLe32(binary, static_cast<uint32_t>(t.second.size()));
    offset += static_cast<uint32_t>(t.second.size());
  }
  // Must follow the table's order, or the offsets would point at the wrong texts.
  for (const auto &[number, t] : texts) binary += t.second;
  return true;
}

}  // namespace tvx::msgfile
