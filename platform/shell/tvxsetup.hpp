// Setup strings of the desktop shell: "KEY=value;" pairs. The one parser of the layer;
// every reader of setup strings (the shell, its classes' setup scan) goes through it.
//
// Rules: pairs end at a ";" (the last one may lack it); a pair without "=" is ignored;
// blanks and line ends before a key and blanks after it are dropped, a value is kept as it
// is. In a value a caret before ";" or "^" makes that character literal ("^;" -> ";",
// "^^" -> "^"); any other caret stands as it is. Keys match without case; when a key comes
// twice the later value counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::setup {

struct Pair {
  std::string key;  // as written
  std::string value;
};

std::vector<Pair> parse(std::string_view text);
// The value of key (the last one given), or nullopt when the key is absent.
std::optional<std::string> find(std::string_view text, std::string_view key);
// A value with ";" and "^" escaped.
std::string escape(std::string_view value);
// "KEY=value;" for every pair, values escaped.
std::string join(const std::vector<Pair> &pairs);
bool keyEquals(std::string_view a, std::string_view b);

}  // namespace tvx::setup
