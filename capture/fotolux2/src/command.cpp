// The user command run after a capture, as an argument vector.
#include <string>
#include <vector>

#include "fotolux/settings.hpp"

namespace fotolux {

std::vector<std::string> CommandArguments(const char *userCommand, const char *base,
                                          const std::vector<std::string> &words) {
  std::vector<std::string> args;
  std::string word;
  for (const char *c = userCommand; *c; ++c) {
    if (*c == ' ') {
      if (!word.empty()) args.push_back(word);
      word.clear();
    } else {
      word += *c;
    }
  }
  if (!word.empty()) args.push_back(word);
  args.push_back(base);
  for (const std::string &w : words) args.push_back(w);
  return args;
}

}  // namespace fotolux
