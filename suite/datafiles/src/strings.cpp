// String and word-list helpers, and the library's strings.
#include <cstdlib>
#include <cstring>

#include "datakit_impl.hpp"

using namespace datakit;

namespace {

std::string_view text(const CHAR *s) { return s ? std::string_view(s) : std::string_view(); }

// Copies text back into a caller's buffer that held at least text.size() characters.
void putBack(CHAR *dest, std::string_view text) {
  // memmove, because the text may be a view into dest itself, as in STRIP.
  if (!text.empty()) std::memmove(dest, text.data(), text.size());
  dest[text.size()] = '\0';
}

}  // namespace

extern "C" {

// start counts from 1, and 0 acts like 1: ABCDEF with start 2 and length 3 gives BCD. A start past
// the end gives an empty text. The caller owns the result and releases it with STRING_FREE.
CHAR *SUBSTR(const CHAR *s, USHORT start, USHORT length) {
  CHAR *out = newText(DK_WORK_LEN);
  if (!out) return nullptr;
  std::string_view src = text(s);
  size_t from = start ? start - 1u : 0u;
  if (from < src.size()) putField(out, DK_WORK_LEN, src.substr(from, length));
  return out;
}

SHORT STRCMPBLANK(const CHAR *s) { return stripView(text(s)).empty() ? 0 : 1; }

SHORT STRIP(CHAR *s) {
  if (s) putBack(s, stripView(s));
  return 0;
}

SHORT STRCMPU(const CHAR *a, const CHAR *b) { return static_cast<SHORT>(compareUpper(text(a), text(b))); }

LONG STRCONTBLANK(CHAR *s) {
  if (!s) return 0;
  STRIP(s);
  return std::strchr(s, ' ') ? 1 : 0;
}

SHORT SUBSTITUTESTR(CHAR *buffer, const CHAR *find, const CHAR *replacement) {
  if (!buffer) return 0;
  size_t len = std::strlen(buffer);
  // The result may grow to DK_WORK_LEN - 1 characters, so the buffer must have DK_WORK_LEN bytes
  // even for a short text.
  size_t limit = len > DK_WORK_LEN - 1 ? len : DK_WORK_LEN - 1;
  std::string out = substitute(buffer, text(find), text(replacement), limit);
  putBack(buffer, out);
  return 0;
}

SHORT DELETEWORD(CHAR *list, const CHAR *word) {
  if (!list) return 0;
  // The words are views into list, so the result is built apart and copied back after the loop.
  // Runs of blanks shrink to one.
  std::string kept;
  for (std::string_view w : words(list)) {
    if (compareUpper(w, text(word)) == 0) continue;
    if (!kept.empty()) kept += ' ';
    kept.append(w);
  }
  putBack(list, kept);  // never longer than the list was
  return 0;
}

LONG ISWORD(const CHAR *list, const CHAR *word) {
  for (std::string_view w : words(text(list)))
    if (compareUpper(w, text(word)) == 0) return 1;
  return 0;
}

SHORT ADDWORD(CHAR *list, const CHAR *word) {
  if (!list) return 1;
  size_t len = std::strlen(list), add = std::strlen(word ? word : "");
  // Counts the blank between the words and leaves one byte for the NUL. On 1 the list is
  // unchanged.
  if (len + 1 + add > DK_WORK_LEN - 1) return 1;
  list[len] = ' ';
  std::memcpy(list + len + 1, word ? word : "", add + 1);
  return 0;
}

LONG MGETLINE(FILE *file, CHAR *buffer) {
  size_t n = 0;
  int c = EOF;
  if (file) {
    while ((c = std::fgetc(file)) != EOF && c != '\n')
      if (buffer) buffer[n++] = static_cast<CHAR>(c);
  }
  if (buffer) buffer[n] = '\0';
  // An unended last line also gives -1, though its text is in buffer. A null file gives -1 and an
  // empty text.
  return c == '\n' ? '\n' : -1;
}

CHAR *STRING_INIT(ULONG size) { return newText(size); }

SHORT STRING_FREE(CHAR *string) {
  std::free(string);
  return 0;
}

}  // extern "C"
