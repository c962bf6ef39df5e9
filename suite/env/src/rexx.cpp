// REXX external functions RXKLUINFO and RXKLUSEARCHPATH.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "milieu2rx.h"
#include "rxbridge.hpp"

namespace {

constexpr APIRET kValidCall = 0;
constexpr APIRET kIncorrectCall = 40;

constexpr size_t kWordLimit = 20;        // RXKLUINFO's first argument must be shorter
constexpr size_t kKeywordChars = 255;    // keyword and value
constexpr size_t kPathListChars = 4095;  // a variable's name or a path list
constexpr size_t kFileChars = 255;       // file name and previous hit
constexpr size_t kOptionChars = 49;      // one option word
constexpr unsigned kMissingVariable = 203;

// An argument's text: its bytes up to strlength or the first NUL; empty when omitted.
size_t argLength(const RXSTRING &a) { return a.strptr ? strnlen(a.strptr, a.strlength) : 0; }

std::string arg(const RXSTRING &a, size_t limit) {
  return a.strptr ? std::string(a.strptr, strnlen(a.strptr, a.strlength < limit ? a.strlength : limit)) : std::string();
}

std::string upper(std::string s) {
  for (auto &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Stores a result: in the interpreter's buffer when it fits, else in memory the interpreter
// frees. The texts are at most 255 characters, so the interpreter's 256 bytes always hold them.
APIRET setResult(PRXSTRING result, std::string_view text) {
  if (!result) return kIncorrectCall;
  if (!result->strptr || result->strlength < text.size()) {
    auto *block = static_cast<char *>(RexxAllocateMemory(text.size() + 1));
    if (!block) return kIncorrectCall;
    result->strptr = block;
  }
  if (!text.empty()) std::memcpy(result->strptr, text.data(), text.size());
  result->strlength = text.size();
  return kValidCall;
}

std::string errorText(unsigned code) { return "ERROR:" + std::to_string(code); }

struct Option {
  const char *word;
  uint16_t set, clear;
};

const Option kOptions[] = {
    {"SEARCH_CUR_DIRECTORY", 0x0001, 0}, {"SEARCH_ENVIRONMENT", 0x0002, 0},   {"SEARCH_PATH", 0, 0x0002},
    {"SEARCH_INCLUDE_LOCAL", 0x0100, 0}, {"SEARCH_EXCLUDE_LOCAL", 0, 0x0700}, {"SEARCH_LOCAL_ONLY", 0x0200, 0},
    {"SEARCH_LOCAL_FIRST", 0x0400, 0},
};

}  // namespace

extern "C" {

APIRET APIENTRY RXKLUINFO(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc == 0 || !argv) return kIncorrectCall;
  const size_t wordLength = argLength(argv[0]);
  if (wordLength == 0 || wordLength >= kWordLimit) return kIncorrectCall;
  const std::string word = upper(arg(argv[0], kWordLimit));

  if (word == "VER") return setResult(result, std::to_string(milieu2::rx::modeFlag()));
  if (word == "GET") {
    if (argc < 2) return kIncorrectCall;
    std::string value;
    const unsigned rc = milieu2::rx::getInfo(arg(argv[1], kKeywordChars), value);
    return setResult(result, rc ? errorText(rc) : value);
  }
  if (word == "SET") {
    if (argc < 3) return kIncorrectCall;
    const unsigned rc = milieu2::rx::setInfo(arg(argv[1], kKeywordChars), arg(argv[2], kKeywordChars));
    return setResult(result, rc ? errorText(rc) : std::string("0"));
  }
  return kIncorrectCall;
}

APIRET APIENTRY RXKLUSEARCHPATH(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (result) result->strlength = 0;
  if (argc < 2 || !argv) return kIncorrectCall;
  const std::string file = arg(argv[1], kFileChars);
  if (file.empty()) return kIncorrectCall;
  std::string path = arg(argv[0], kPathListChars);
  if (path.empty()) path = "DPATH";
  const std::string previous = argc >= 3 ? arg(argv[2], kFileChars) : std::string();

  // Every option word is examined before an unknown one fails the call.
  uint16_t flags = 0x0102;
  bool unknown = false;
  for (ULONG i = 3; i < argc; ++i) {
    const std::string word = upper(arg(argv[i], kOptionChars));
    const Option *match = nullptr;
    for (const auto &o : kOptions)
      if (word == o.word) match = &o;
    if (!match) {
      unknown = true;
      continue;
    }
    flags = static_cast<uint16_t>((flags | match->set) & ~match->clear);
  }
  if (unknown) return kIncorrectCall;

  if (flags & 0x0002) {
    std::string list;
    if (!milieu2::rx::environment(upper(path), list)) return setResult(result, errorText(kMissingVariable));
    if (list.size() > kPathListChars) list.resize(kPathListChars);
    path = list;
    flags = static_cast<uint16_t>(flags & ~0x0002);
  }
  std::string found;
  const unsigned rc = milieu2::rx::searchPath(flags, path, file, previous.empty() ? nullptr : &previous, found);
  return setResult(result, rc ? errorText(rc) : found);
}

}  // extern "C"
