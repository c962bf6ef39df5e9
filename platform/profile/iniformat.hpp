// In-memory profile and its text form.
//
// The file is plain text, one item per line:
//
//   ; TVX profile
//   [Terrion]
//   Settings = "0 0 +0 101 001001110 0000 300 GRAY DARKRED 0 GREEN BLUE"
//   [Dovur]
//   Chrh = hex:10 00 00 00
//   ; end
//
// The first line is the header and the last non-blank line the end mark, so a file cut
// short is told from a complete one. "[name]" starts an application, "name = value" is a
// key of the application above it. A quoted value is a string: the bytes between the
// quotes (escapes \\ \" \n \r \t \xHH) plus a NUL. "hex:" is followed by exactly the
// value's bytes as pairs of hex digits (blanks between pairs allowed). Names are written
// bare when that is unambiguous, else quoted like a string (without the implied NUL).
// Blank lines and other lines starting with ';' are ignored. Applications and keys keep
// the order in which they were first written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tvx::profile {

struct Entry {
  std::string key;
  std::string value;  // exact bytes; a string value ends with its NUL
};

struct App {
  std::string name;
  std::vector<Entry> keys;
};

class Profile {
 public:
  std::vector<App> apps;

  App *findApp(const std::string &name);
  const App *findApp(const std::string &name) const;
  const Entry *find(const std::string &app, const std::string &key) const;
  // Sets a value (replacing in place, or appending key and application as needed).
  void set(const std::string &app, const std::string &key, const std::string &value);
  // Removes a key (and its application when it was the last key). True when it existed.
  bool removeKey(const std::string &app, const std::string &key);
  // Removes an application. True when it existed.
  bool removeApp(const std::string &app);
};

// Largest profile file the layer reads; anything bigger counts as damaged.
constexpr std::size_t kMaxFileSize = 64u << 20;

// Parses a file's bytes. An empty input is an empty profile. False when the text is not
// a complete, well-formed profile; the reason goes to *why when given.
bool parse(const std::string &text, Profile &out, std::string *why = nullptr);
// The file's bytes for a profile.
std::string serialize(const Profile &p);

// Helpers shared with the tvxini tool's output.
std::string quote(const std::string &bytes);
std::string hexBytes(const std::string &bytes);
// True when a value reads as a string: it ends with its only NUL.
bool isStringValue(const std::string &value);

}  // namespace tvx::profile
