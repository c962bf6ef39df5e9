// Message boxes titled with the caption and the message reference, their text from a
// message file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "klubox.hpp"

namespace {

// KLUGETMESSAGE is told 5,119 bytes, so a message of up to 5,118 characters fits and the zeroed
// last byte still ends the text.
constexpr ULONG kMessageBuffer = 5120;  // announced one byte shorter
const char kDefaultFile[] = "KLU";

// Sets the title and text of a box from message `number` of `file`.
void prepare(MessBox &box, const String &caption, const String &file, int number, const String *const (&inserts)[9]) {
  char *table[9];
  // The table borrows the inserts' own text, so the strings must outlive the call; the cast only
  // meets the char ** parameter.
  for (int i = 0; i < 9; ++i) table[i] = const_cast<char *>(inserts[i]->GetStr());
  std::vector<char> buffer(kMessageBuffer, '\0');
  ULONG length = 0;
  const USHORT rc =
      KLUGETMESSAGE(table, 9, buffer.data(), kMessageBuffer - 1, static_cast<ULONG>(number), file.GetStr(), &length);
  std::string text;
  // A non-zero code takes the error text, even 316, where a cut message is in the buffer.
  if (rc == 0) {
    text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
  } else {
    char error[600];
    // The 512-character limit on the file name keeps the longest result, 552 bytes with its NUL,
    // inside the buffer.
    std::snprintf(error, sizeof error, "Error %d reading message from file %.512s.", static_cast<int>(rc),
                  file.GetStr());
    text = error;
  }

  char prefix[4] = "???";
  // The title needs a usable prefix whatever the call left behind, so a failure puts the question
  // marks back.
  if (KLUGETMESSAGEPREFIX(file.GetStr(), prefix) != 0) std::memcpy(prefix, "???", 4);
  char reference[32];
  std::snprintf(reference, sizeof reference, "%s%04d", prefix, number);
  box.SetText(caption + " (" + reference + ")");

  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The message's own lead "PFXnnnn: " goes; a text that starts with another number keeps it.
  char lead[16];
  // For number 12 the lead is "0012:", compared behind any three prefix characters, so "KLU0012:
  // Disk full" loses nine characters and becomes "Disk full". The error text keeps its start, as
  // its fourth character is a letter.
  std::snprintf(lead, sizeof lead, "%04d:", number);
  // The size test comes first because compare throws when its start lies beyond the end of the
  // text.
  if (text.size() > 3 && text.compare(3, std::strlen(lead), lead) == 0) text.erase(0, std::min<size_t>(9, text.size()));
  box.SetMessText(text);
}

}  // namespace

#define KLU_INSERT_PARAMS                                                                                     \
  const String &i1, const String &i2, const String &i3, const String &i4, const String &i5, const String &i6, \
      const String &i7, const String &i8, const String &i9
// The list fills prepare's array of nine. A shorter list would compile, but leave null pointers
// that prepare dereferences.
#define KLU_INSERTS \
  { &i1, &i2, &i3, &i4, &i5, &i6, &i7, &i8, &i9 }

KluMessBox::~KluMessBox() = default;
// The base starts with empty texts; prepare then sets the title and message through the finished
// MessBox part.
KluMessBox::KluMessBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
                       KLU_INSERT_PARAMS)
    : MessBox(parent, style, String(), String()) {
  prepare(*this, caption, file, number, KLU_INSERTS);
}
KluMessBox::KluMessBox(Window *parent, USHORT style, const String &caption, int number, KLU_INSERT_PARAMS)
    : MessBox(parent, style, String(), String()) {
  prepare(*this, caption, kDefaultFile, number, KLU_INSERTS);
}

KluErrorBox::~KluErrorBox() = default;
// prepare takes a MessBox, so it serves this class through its base, as it does the other boxes
// below.
KluErrorBox::KluErrorBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
                         KLU_INSERT_PARAMS)
    : ErrorBox(parent, style, String()) {
  prepare(*this, caption, file, number, KLU_INSERTS);
}
KluErrorBox::KluErrorBox(Window *parent, USHORT style, const String &caption, int number, KLU_INSERT_PARAMS)
    : ErrorBox(parent, style, String()) {
  prepare(*this, caption, kDefaultFile, number, KLU_INSERTS);
}

KluWarningBox::~KluWarningBox() = default;
KluWarningBox::KluWarningBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
                             KLU_INSERT_PARAMS)
    : WarningBox(parent, style, String()) {
  prepare(*this, caption, file, number, KLU_INSERTS);
}
KluWarningBox::KluWarningBox(Window *parent, USHORT style, const String &caption, int number, KLU_INSERT_PARAMS)
    : WarningBox(parent, style, String()) {
  prepare(*this, caption, kDefaultFile, number, KLU_INSERTS);
}

KluQueryBox::~KluQueryBox() = default;
KluQueryBox::KluQueryBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
                         KLU_INSERT_PARAMS)
    : QueryBox(parent, style, String()) {
  prepare(*this, caption, file, number, KLU_INSERTS);
}
KluQueryBox::KluQueryBox(Window *parent, USHORT style, const String &caption, int number, KLU_INSERT_PARAMS)
    : QueryBox(parent, style, String()) {
  prepare(*this, caption, kDefaultFile, number, KLU_INSERTS);
}

KluInfoBox::~KluInfoBox() = default;
// With no style parameter, the third argument, text or number, picks the constructor.
KluInfoBox::KluInfoBox(Window *parent, const String &caption, const String &file, int number, KLU_INSERT_PARAMS)
    : InfoBox(parent, String()) {
  prepare(*this, caption, file, number, KLU_INSERTS);
}
KluInfoBox::KluInfoBox(Window *parent, const String &caption, int number, KLU_INSERT_PARAMS)
    : InfoBox(parent, String()) {
  prepare(*this, caption, kDefaultFile, number, KLU_INSERTS);
}
