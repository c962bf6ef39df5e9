// Log files: the registry in the suite INI ("LOGFILES"), lines in the log format with the
// suite's file type, generations in the OLDCONFIG directory, and pruning to a size.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "milieu2_impl.hpp"

namespace milieu2 {
namespace {

const char kLogApp[] = "LOGFILES";
constexpr size_t kNameChars = 8;      // a log's name is cut to this and upper-cased
constexpr size_t kFieldChars = 255;   // path and text, when registered and when read
constexpr ULONG kValueBuffer = 1024;  // the stored "path,text" is read through this
constexpr ULONG kOldConfigBuffer = 255;
constexpr ULONG kCopyBlock = 1023;
const char kTypeEa[] = ".TYPE";
const char kTypeText[] = "Skylane Logfile";

std::string normalName(const char *name) {
  std::string n = name ? std::string(name, strnlen(name, kNameChars)) : std::string();
  upper(n);
  return n;
}

std::string cut(const char *text, size_t chars) {
  return text ? std::string(text, strnlen(text, chars)) : std::string();
}

bool exists(const std::string &path) {
  FILESTATUS3 st{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR && !(st.attrFile & FILE_DIRECTORY);
}

void setNormal(const std::string &path) {
  FILESTATUS3 st{};
  st.attrFile = FILE_NORMAL;
  TxSetPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st);
}

// The ".TYPE" attribute in the platform's ASCII form: type word, 16-bit length, text. The
// file is held with sharing denied while the attribute is set; failures do not matter.
void markLogFile(const char *path) {
  unsigned char value[4 + sizeof kTypeText - 1];
  const USHORT type = EAT_ASCII, length = sizeof kTypeText - 1;
  value[0] = static_cast<unsigned char>(type & 0xFF);
  value[1] = static_cast<unsigned char>(type >> 8);
  value[2] = static_cast<unsigned char>(length & 0xFF);
  value[3] = static_cast<unsigned char>(length >> 8);
  std::memcpy(value + 4, kTypeText, length);
  HFILE hf = 0;
  ULONG action = 0;
  if (TxOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
             OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE) != NO_ERROR)
    return;
  TxSetFileEA(hf, kTypeEa, value, sizeof value);
  TxClose(hf);
}

// "<directory>\<NAME>.<nnn>"
std::string generationName(const std::string &dir, const std::string &name, unsigned g) {
  char number[16];
  std::snprintf(number, sizeof number, ".%03u", g);
  std::string path = dir;
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  return path + name + number;
}

// The temporary file of a prune: the log's path with the extension of its file name (from
// the last "." of the last component) replaced by ".$BK", or ".$BK" appended. A "." in a
// directory name is never taken for the extension.
std::string pruneTemporaryName(const std::string &path) {
  const size_t nameStart = path.find_last_of("\\/:");
  const size_t dot = path.rfind('.');
  const bool inName = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
  return (inName ? path.substr(0, dot) : path) + ".$BK";
}

// Copies the rest of an open stream into another in blocks; false on a read or write error.
bool copyRest(FILE *from, FILE *to) {
  char block[kCopyBlock];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, from);
    if (n && std::fwrite(block, 1, n, to) != n) return false;
    if (n < sizeof block) return !std::ferror(from);
  }
}

// Maximum size in bytes of a limit in kilobytes; a limit beyond what 32 bits hold keeps
// every log whole.
ULONG limitBytes(ULONG kilobytes) {
  constexpr ULONG kMaxKilobytes = 0xFFFFFFFFu / 1024u;
  return kilobytes > kMaxKilobytes ? 0xFFFFFFFFu : kilobytes * 1024u;
}

}  // namespace
}  // namespace milieu2

using namespace milieu2;

extern "C" {

USHORT KLULOGFILEREGISTER(const char *name, const char *text, const char *path) {
  const std::string key = normalName(name);
  const std::string t = cut(text, kFieldChars), p = cut(path, kFieldChars);
  // The stored form splits at the first comma, so a comma in the path could not be read back.
  if (p.find(',') != std::string::npos) return KLU_WRITE_FAILED;
  SuiteIni ini;
  if (USHORT rc = ini.open(kIniNameBuffer)) return rc;
  BOOL ok;
  if (p.empty()) {
    ok = VpWriteProfileString(ini.handle(), kLogApp, key.c_str(), nullptr);
  } else {
    const std::string value = p + "," + t;
    ok = VpWriteProfileString(ini.handle(), kLogApp, key.c_str(), value.c_str());
  }
  return ok ? KLU_OK : KLU_WRITE_FAILED;
}

USHORT KLULOGFILEGETINFO(const char *name, char *text, char *path) {
  if (text) text[0] = '\0';
  if (path) path[0] = '\0';
  const std::string key = normalName(name);
  SuiteIni ini;
  if (USHORT rc = ini.open(kIniNameBuffer)) return rc;
  char value[kValueBuffer];
  VpQueryProfileString(ini.handle(), kLogApp, key.c_str(), "", value, sizeof value);
  const std::string_view v(value, strnlen(value, sizeof value));
  const size_t comma = v.find(',');
  if (v.empty() || comma == std::string_view::npos) return KLU_NOT_SET;
  const std::string_view p = v.substr(0, std::min(comma, kFieldChars));
  const std::string_view t = v.substr(comma + 1).substr(0, kFieldChars);
  if (path) {
    std::memcpy(path, p.data(), p.size());
    path[p.size()] = '\0';
  }
  if (text) {
    std::memcpy(text, t.data(), t.size());
    text[t.size()] = '\0';
  }
  return KLU_OK;
}

USHORT KLULOGFILEENUMERATE(char *buffer, ULONG *length) {
  SuiteIni ini;
  if (USHORT rc = ini.open(kIniNameBuffer)) return rc;
  if (!length) return KLU_NOT_SET;
  ULONG size = *length;
  if (!buffer || !VpQueryProfileData(ini.handle(), kLogApp, nullptr, buffer, &size) || size == 0) {
    *length = 0;
    return KLU_NOT_SET;
  }
  *length = size;
  return KLU_OK;
}

USHORT KLULOGFILEWRITE(const char *logPath, const char *prefix, USHORT number, char *text) {
  if (!logPath) return KLU_LOG_FAILED;
  FILE *f = TxFopen(logPath, "a");
  if (!f) return KLU_LOG_FAILED;
  DATETIME dt{};
  TxGetDateTime(&dt);
  char lead[64];
  const bool validPrefix = prefix && strnlen(prefix, 4) == 3;
  std::snprintf(lead, sizeof lead, "%02u/%02u/%02u %02u:%02u:%02u %s%04u ", dt.month, dt.day, dt.year % 100u, dt.hours,
                dt.minutes, dt.seconds, validPrefix ? prefix : "???", validPrefix ? static_cast<unsigned>(number) : 0u);
  // Trailing line feeds go, in the caller's text too.
  size_t n = text ? std::strlen(text) : 0;
  while (n && text[n - 1] == '\n') text[--n] = '\0';
  bool ok = std::fputs(lead, f) >= 0;
  if (ok && n) ok = std::fwrite(text, 1, n, f) == n;
  if (ok) ok = std::fputc('\n', f) != EOF;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) return KLU_LOG_FAILED;
  markLogFile(logPath);
  return KLU_OK;
}

USHORT KLULOGFILERESET(const char *name, USHORT generations) {
  const std::string key = normalName(name);
  char text[kFieldChars + 1], path[kFieldChars + 1];
  if (USHORT rc = KLULOGFILEGETINFO(key.c_str(), text, path)) return rc;
  char dir[kOldConfigBuffer];
  ULONG dirLength = sizeof dir;
  if (USHORT rc = GETINFO("OLDCONFIG", dir, &dirLength)) return rc;

  // Shift the generations up by one, dropping the oldest. A generation that cannot be moved
  // stops the reset before the live log is touched.
  for (unsigned g = generations ? generations - 1u : 0u; g >= 1; --g) {
    const std::string older = generationName(dir, key, g - 1), newer = generationName(dir, key, g);
    if (!exists(older)) continue;
    if (exists(newer)) setNormal(newer);
    if (TxReplaceFile(older.c_str(), newer.c_str()) != NO_ERROR) return KLU_LOG_FAILED;
  }
  if (generations && exists(path)) {
    const std::string first = generationName(dir, key, 0);
    if (exists(first)) setNormal(first);
    if (TxCopy(path, first.c_str(), DCPY_EXISTING) != NO_ERROR) return KLU_LOG_FAILED;
    setNormal(first);
  }
  // The live log anew and empty; it gets its file type with the next line.
  TxDelete(path);
  HFILE hf = 0;
  ULONG action = 0;
  if (TxOpen(path, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
             OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE) != NO_ERROR)
    return KLU_LOG_FAILED;
  TxClose(hf);
  return KLU_OK;
}

USHORT KLULOGFILEPRUNE(const char *name, ULONG kilobytes) {
  const std::string key = normalName(name);
  char text[kFieldChars + 1], path[kFieldChars + 1];
  if (USHORT rc = KLULOGFILEGETINFO(key.c_str(), text, path)) return rc;
  const std::string temporary = pruneTemporaryName(path);

  FILE *log = TxFopen(path, "rb");
  if (!log) return KLU_LOG_FAILED;
  const ULONG limit = limitBytes(kilobytes);
  long length = -1;
  if (std::fseek(log, 0, SEEK_END) == 0) length = std::ftell(log);
  if (length < 0) {
    std::fclose(log);
    return KLU_LOG_FAILED;
  }
  if (static_cast<unsigned long>(length) <= limit) {
    std::fclose(log);
    return KLU_OK;
  }
  // Keep what follows the first line end at or after (length - limit).
  if (std::fseek(log, static_cast<long>(static_cast<unsigned long>(length) - limit), SEEK_SET) != 0) {
    std::fclose(log);
    return KLU_LOG_FAILED;
  }
  for (int c = std::fgetc(log); c != EOF && c != '\n'; c = std::fgetc(log)) {}
  FILE *out = TxFopen(temporary.c_str(), "wb");
  if (!out) {
    std::fclose(log);
    return KLU_LOG_NO_TEMPORARY;
  }
  const bool copied = copyRest(log, out);
  std::fclose(log);
  // The log is replaced only by a complete copy; a failed copy leaves it as it was.
  if (std::fclose(out) != 0 || !copied) {
    TxDelete(temporary.c_str());
    return KLU_LOG_NO_TEMPORARY;
  }
  if (TxReplaceFile(temporary.c_str(), path) != NO_ERROR) {
    TxDelete(temporary.c_str());
    return KLU_LOG_FAILED;
  }
  setNormal(path);
  return KLU_OK;
}

}  // extern "C"
