// The mode flag, the suite profile pointer, the suite INI opened per call, and the profile
// calls under the library's own names.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "milieu2_impl.hpp"

namespace milieu2 {
namespace {

const char kModeApp[] = "KLU";
const char kModeKey[] = "Environment";
const char kPointerKey[] = "IniFile";

const char *pointerApp() { return productMode() ? "KLU" : "KELP"; }

// Clears the read-only attribute of a file; failures do not matter (the file may not
// exist yet).
void makeWritable(const char *path) {
  FILESTATUS3 st{};
  if (TxQueryPathInfo(path, FIL_STANDARD, &st, sizeof st) != NO_ERROR) return;
  if (!(st.attrFile & FILE_READONLY)) return;
  st.attrFile &= ~static_cast<ULONG>(FILE_READONLY);
  // Keep the dates as they are: zero dates are not written.
  FILESTATUS3 attrsOnly{};
  attrsOnly.attrFile = st.attrFile;
  TxSetPathInfo(path, FIL_STANDARD, &attrsOnly, sizeof attrsOnly);
}

}  // namespace

bool productMode() { return (static_cast<ULONG>(IUOORPROD()) & 0xFFFFu) != 0; }

void upper(std::string &s) {
  for (auto &c : s) c = upperChar(c);
}

void lower(std::string &s) {
  for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char upperChar(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

USHORT iniNameLookup(char *buffer, ULONG *length) {
  const char *app = pointerApp();
  const ULONG room = *length;
  ULONG size = 0;
  if (VpQueryProfileSize(HINI_USERPROFILE, app, kPointerKey, &size) && size >= room) {
    *length = size + 1;
    return KLU_BUFFER_SMALL;
  }
  ULONG got = room ? room - 1 : 0;
  if (!buffer || !VpQueryProfileData(HINI_USERPROFILE, app, kPointerKey, buffer, &got)) {
    if (buffer && room) buffer[0] = '\0';
    *length = 0;
    return KLU_NO_POINTER;
  }
  buffer[got] = '\0';
  // The suite INI is made writable on every lookup, whether or not it exists yet.
  makeWritable(buffer);
  // Bytes stored by a setter that counted the NUL end the text there.
  *length = static_cast<ULONG>(std::strlen(buffer));
  return KLU_OK;
}

USHORT iniNameWrite(const char *value, ULONG length) {
  if (!value) return KLU_WRITE_FAILED;
  if (!VpWriteProfileData(HINI_USERPROFILE, pointerApp(), kPointerKey, value, length)) return KLU_WRITE_FAILED;
  // The directory part of the path: everything before the last backslash. A name without
  // one lies in the current directory, which exists, so nothing is made for it. The work
  // buffer holds 255 characters: a longer directory part is not cut to fit (that would
  // make a different directory) but reported as not made.
  std::string text(value, strnlen(value, length));
  size_t slash = text.rfind('\\');
  if (slash == std::string::npos) return KLU_OK;
  std::string dir = text.substr(0, slash);
  if (dir.size() > kWorkBuffer - 1) return KLU_NO_DIRECTORY;
  return makeDirectories(dir);
}

SuiteIni::~SuiteIni() {
  if (hini_) VpCloseProfile(hini_);
}

USHORT SuiteIni::open(ULONG nameBuffer) {
  char path[kIniNameBuffer];
  ULONG len = nameBuffer;
  if (USHORT rc = iniNameLookup(path, &len)) return rc;
  // The platform's profile calls need no anchor block; the library makes none, so it
  // never ends one that its caller's thread already had.
  hini_ = VpOpenProfile(0, path);
  return hini_ ? KLU_OK : KLU_INI_NOT_OPENED;
}

}  // namespace milieu2

using namespace milieu2;

extern "C" {

LONG IUOORPROD(void) { return VpQueryProfileInt(HINI_USERPROFILE, kModeApp, kModeKey, 1); }

HINI KLUOPENPROFILE(HAB hab, PCSZ file) { return VpOpenProfile(hab, file); }

BOOL KLUCLOSEPROFILE(HINI hini) { return VpCloseProfile(hini); }

LONG KLUQUERYPROFILEINT(HINI hini, PCSZ app, PCSZ key, LONG dflt) { return VpQueryProfileInt(hini, app, key, dflt); }

ULONG KLUQUERYPROFILESTRING(HINI hini, PCSZ app, PCSZ key, PCSZ dflt, PVOID buffer, ULONG size) {
  return VpQueryProfileString(hini, app, key, dflt, buffer, size);
}

BOOL KLUQUERYPROFILESIZE(HINI hini, PCSZ app, PCSZ key, PULONG size) {
  return VpQueryProfileSize(hini, app, key, size);
}

BOOL KLUQUERYPROFILEDATA(HINI hini, PCSZ app, PCSZ key, PVOID buffer, PULONG size) {
  return VpQueryProfileData(hini, app, key, buffer, size);
}

BOOL KLUWRITEPROFILESTRING(HINI hini, PCSZ app, PCSZ key, PCSZ text) {
  return VpWriteProfileString(hini, app, key, text);
}

BOOL KLUWRITEPROFILEDATA(HINI hini, PCSZ app, PCSZ key, const void *data, ULONG length) {
  return VpWriteProfileData(hini, app, key, data, length);
}

BOOL KLUWRITEPROFILEINT(HINI hini, PCSZ app, PCSZ key, SHORT value) {
  char text[256];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return KLUWRITEPROFILESTRING(hini, app, key, text);
}

int KLUGETVERSION(char *buffer) {
  static const char kVersion[] = KLU_LIBRARY_VERSION;
  if (buffer) std::memcpy(buffer, kVersion, sizeof kVersion);
  return static_cast<int>(sizeof kVersion - 1);
}

}  // extern "C"
