// The shell's engine: the helpers its parts share, the engine's start and log, and the
// dispatch of requests. The object store is in store.cpp, the object operations in
// objects.cpp, programs in programs.cpp.
//
// The store keeps one record per object: file and folder objects by their platform path,
// the others (programs, shadows, objects of class libraries) by the folder they lie in.
// Records live in $TARVEX_ROOT/shell/desktop.db (our format, one line per record, fields
// separated by tabs with \\ \t \n \r escaped), rewritten through a temporary file after
// every change. An object's instance (its class's object) is made when first needed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell.hpp"
#include "tarvex/txfile.h"
#include "tarvex/txmodule.h"
#include "tarvex/txproc.h"
#include "tvxcore.hpp"
#include "tvxsetup.hpp"

#include "engine_impl.hpp"

namespace tvx::shell {

namespace {

// Set by the Engine constructor and read through Engine::active(). While it is null, as in an
// ordinary program, the object calls go over the socket instead of to localCall.
Engine *g_engine = nullptr;

}  // namespace

// Installed by start() as the object model's error handler. It turns an error into a C++
// exception, which handle() catches and answers as a failed request.
void throwFault(LONG code, PCSZ, LONG) { throw ZimFault{code}; }

std::string hex(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// The backslash itself must be escaped too: the text C:\temp is stored with a doubled backslash,
// as otherwise its \t would be read back as a tab.
std::string escField(const std::string &s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\t': o += "\\t"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      default: o += c;
    }
  }
  return o;
}

// An unknown escape yields the character after the backslash, which also covers the doubled
// backslash. A single backslash at the very end of the text is kept.
std::string unescField(const std::string &s) {
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      o += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      o += s[i];
    }
  }
  return o;
}

// Splits first and unescapes each piece afterwards, so a tab inside a value does not break its
// field. Empty fields are kept: an empty line gives one empty field, and two tabs in a row give an
// empty field between them.
std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> out;
  size_t a = 0;
  for (;;) {
    size_t b = line.find('\t', a);
    out.push_back(unescField(line.substr(a, b == std::string::npos ? std::string::npos : b - a)));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return out;
}

// Words of a parameter text: blanks separate, double quotes group (and are dropped).
std::vector<std::string> splitWords(const std::string &text) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word even when nothing follows, so "" gives an empty parameter. Quotes
      // may also open mid-word: a"b c"d gives the single word ab cd.
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(cur);
  return words;
}

// The attribute value is a two-byte type, a two-byte length and then the text. An attribute that
// is missing or shorter than this header gives an empty title, which start() takes as not set.
std::string longName(const std::string &path) {
  char buf[1024];
  ULONG cb = sizeof buf;
  if (TxQueryPathEA(path.c_str(), ".LONGNAME", buf, &cb) != NO_ERROR || cb < 4) return "";
  USHORT len;
  std::memcpy(&len, buf + 2, 2);
  // The stored length is held to the bytes really read, so a wrong length cannot lead past the
  // data.
  return std::string(buf + 4, std::min<size_t>(len, cb - 4));
}

bool setLongName(const std::string &path, const std::string &title) {
  // Header and text together stay within 65535 bytes, so the text is cut at 65531. The title
  // "Desktop" gives a value of 4 + 7 = 11 bytes.
  size_t n = std::min<size_t>(title.size(), 0xFFFF - 4);
  std::string v(4 + n, '\0');
  USHORT type = EAT_ASCII, len = static_cast<USHORT>(n);
  std::memcpy(v.data(), &type, 2);
  std::memcpy(v.data() + 2, &len, 2);
  std::memcpy(v.data() + 4, title.data(), n);
  return TxSetPathEA(path.c_str(), ".LONGNAME", v.data(), static_cast<ULONG>(v.size())) == NO_ERROR;
}

bool isDirectory(const std::string &path) {
  FILESTATUS3 fs{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY);
}

bool pathExists(const std::string &path) {
  FILESTATUS3 fs{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR;
}

// A path that does not resolve counts as removed. False means that the removal itself reported an
// error.
bool removeTree(const std::string &path) {
  tvx::Resolved res;
  if (tvx::resolveExisting(path.c_str(), res) != NO_ERROR) return true;
  std::error_code ec;
  tvx::dropSidecar(res.host);
  std::filesystem::remove_all(res.host, ec);
  return !ec;
}

std::string joinPath(const std::string &dir, const std::string &name) {
  return (!dir.empty() && dir.back() == '\\') ? dir + name : dir + "\\" + name;
}

// For X:\A\B the last backslash is at index 4, which gives X:\A. For X:\A it is at index 2, and
// the root keeps its backslash, since X: alone would not name the root directory.
std::string parentPath(const std::string &path) {
  size_t b = path.find_last_of('\\');
  if (b == std::string::npos || b + 1 >= path.size()) return "";  // a drive root has no parent
  if (b == 2) return path.substr(0, 3);                           // "X:\"
  return path.substr(0, b);
}

// ---- Helpers shared with the classes ----

std::string upperAscii(std::string s) {
  for (auto &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Only the letters a to z are folded; accented letters and other bytes must match exactly.
bool equalsNoCase(const std::string &a, const std::string &b) { return upperAscii(a) == upperAscii(b); }

// The result points into the record's own property list, so do not keep it across setProp or
// dropProp. Keys are compared with case.
const std::string *Record::prop(const std::string &key) const {
  for (const auto &p : props)
    if (p.key == key) return &p.value;
  return nullptr;
}

// An existing key keeps its place in the list and a new one goes to the end, so each key set
// through here occurs once.
void Record::setProp(const std::string &key, const std::string &value) {
  for (auto &p : props)
    if (p.key == key) {
      p.value = value;
      return;
    }
  props.push_back({key, value});
}

void Record::dropProp(const std::string &key) {
  std::erase_if(props, [&](const Property &p) { return p.key == key; });
}

// ---- Engine ----

Engine *Engine::active() { return g_engine; }

Engine::Engine(HWND hwnd) : hwnd_(hwnd) {
  g_engine = this;
  // The low 16 bits of the process id set where application handles begin, so shells with
  // neighbouring ids start 256 apart. Process id 0x1234 gives 0x00A00001 + 0x00123400 =
  // 0x00B23401.
  nextApp_ = 0x00A00001u + ((static_cast<ULONG>(::getpid()) & 0xFFFFu) << 8);
}

// Takes logMu_, which is not recursive, so a caller must not already hold it. Past 4 MiB the older
// half of the text in memory is dropped; what went to stderr is not touched.
void Engine::log(const std::string &line) {
  std::string l = line;
  if (l.empty() || l.back() != '\n') l += '\n';
  std::lock_guard<std::mutex> g(logMu_);
  if (log_.size() > (4u << 20)) log_.erase(0, log_.size() / 2);
  log_ += l;
  std::fputs(l.c_str(), stderr);
}

std::string Engine::logText() {
  std::lock_guard<std::mutex> g(logMu_);
  return log_;
}

void Engine::start() {
  zimSetErrorHandler(&throwFault);
  // Appends directly instead of through log(), which would end every piece of output with a
  // newline.
  zimSetOutput([](PCSZ text) {
    if (g_engine) {
      std::lock_guard<std::mutex> g(g_engine->logMu_);
      g_engine->log_ += text;
      std::fputs(text, stderr);
    }
  });
  // The error handler has to be in place before the classes are built, and the records have to be
  // loaded before byPath looks for the special folders below.
  guarded(*this, "the shell's classes", [] { buildClasses(); });
  load();
  std::string boot(1, tvx::bootDrive());
  desktopPath = tvx::confString("shell.desktop", boot + ":\\Desktop");
  nowherePath = tvx::confString("shell.nowhere", boot + ":\\Nowhere");
  struct Special {
    std::string path;
    const char *id;
    const char *title;
    bool hidden;
  } specials[] = {{desktopPath, DK_DESKTOP_ID, "Desktop", false}, {nowherePath, DK_NOWHERE_ID, "Nowhere", true}};
  for (auto &s : specials) {
    if (!pathExists(s.path)) TxCreateDir(s.path.c_str());
    // The title is written only when none is stored, so one that was changed later survives a
    // restart.
    if (longName(s.path).empty()) setLongName(s.path, s.title);
    if (s.hidden) {
      FILESTATUS3 fs{};
      if (TxQueryPathInfo(s.path.c_str(), FIL_STANDARD, &fs, sizeof fs) == NO_ERROR && !(fs.attrFile & FILE_HIDDEN)) {
        fs.attrFile |= FILE_HIDDEN;
        TxSetPathInfo(s.path.c_str(), FIL_STANDARD, &fs, sizeof fs);
      }
    }
    Record *r = byPath(s.path);
    if (!r) {
      log(std::string("cannot make the folder ") + s.id + " at " + s.path);
      continue;
    }
    // An id may belong to one record only. When the configured folder has moved, the record of the
    // old place loses the id before the new one gets it.
    for (auto &kv : records_)
      if (kv.second.get() != r && equalsNoCase(kv.second->id, s.id)) kv.second->id.clear();
    if (r->id != s.id) {
      r->id = s.id;
      markDirty();
    }
  }
  save();
  log("shell started, pid " + std::to_string(::getpid()));
}

}  // namespace tvx::shell

namespace tvx::shell {

// Replies start with "0" for success or "1" for failure, followed by any results. The reply begins
// as "1", so an unknown request or a branch that finds nothing fails without further code.
Fields Engine::handle(const Fields &req) {
  Fields out{"1"};
  if (req.empty()) return out;
  const std::string &op = req[0];
  auto arg = [&](size_t i) { return i < req.size() ? req[i] : std::string(); };
  // Missing or non-numeric arguments read as 0.
  auto num = [&](size_t i) { return static_cast<ULONG>(std::strtoul(arg(i).c_str(), nullptr, 10)); };
  auto yes = [&](bool ok) { out = {ok ? "0" : "1"}; };
  // A request that changes objects is answered with success only once the change is
  // stored; a change that cannot be stored is undone.
  const bool change = op == "create" || op == "destroy" || op == "setdata" || op == "register" || op == "deregister";
  // Destroying (also to replace) removes files that no undo brings back: first a proof
  // that the store can be written.
  if ((op == "destroy" || (op == "create" && num(5) == CO_REPLACEIFEXISTS)) && !save()) {
    log(op + " refused: the object store cannot be written");
    return out;
  }
  try {
    if (op == "create") {
      HOBJECT h = create(arg(1), arg(2), arg(3), arg(4), num(5));
      if (h) out = {"0", std::to_string(h)};
    } else if (op == "query") {
      Record *r = byLocation(arg(1));
      if (r) out = {"0", std::to_string(r->handle)};
    } else if (op == "destroy") {
      yes(destroy(num(1)));
    } else if (op == "setdata") {
      yes(setData(num(1), arg(2)));
    } else if (op == "open") {
      yes(open(num(1), num(2)) != 0);
    } else if (op == "register") {
      if (!arg(1).empty() && !arg(2).empty()) {
        // Only the module name is noted here and no class is loaded. Registering a name again
        // replaces its module.
        registered_[arg(1)] = arg(2);
        markDirty();
        log("register " + arg(1) + " " + arg(2));
        yes(true);
      }
    } else if (op == "deregister") {
      yes(registered_.erase(arg(1)) > 0);
      markDirty();
    } else if (op == "path") {
      Record *r = byHandle(num(1));
      if (r && r->fileObject()) out = {"0", r->path};
    } else if (op == "terminate") {
      yes(terminateApp(num(1)));
    } else if (op == "pid" || op == "shutdown") {
      // Shutdown also answers with the process id, because stopShellOf in the client waits for
      // that process to end.
      out = {"0", std::to_string(::getpid())};
      if (op == "shutdown") requestQuit();
    } else if (op == "info") {
      Record *r = byHandle(num(1));
      if (r) {
        Record *f = folderOf(r);
        std::vector<setup::Pair> pairs;
        for (const auto &p : r->props) pairs.push_back({p.key, p.value});
        int uses = 0;
        // Of the use list only open views are counted.
        for (PUSEITEM p = r->useList; p; p = p->pNext) uses += p->type == USAGE_OPENVIEW;
        std::string t = "handle=" + hex(r->handle) + "\nclass=" + r->cls + "\ntitle=" + r->title + "\nid=" + r->id +
                        "\nlocation=" + hex(f ? f->handle : 0) + "\npath=" + r->path + "\nsetup=" + setup::join(pairs) +
                        "\nlocks=" + std::to_string(r->locks) + "\nuses=" + std::to_string(uses) + "\n";
        out = {"0", t};
      }
    } else if (op == "list") {
      Record *r = byHandle(num(1));
      if (r && isFolder(r) && populate(r, false)) {
        // An empty folder answers with "0" alone; three objects give four fields, and
        // VwTestListFolder takes the count as the size less one.
        out = {"0"};
        for (HOBJECT h : r->contents) out.push_back(std::to_string(h));
      }
    } else if (op == "classinfo") {
      std::string name = arg(1);
      auto reg = registered_.find(name);
      // A registered class that is not loaded is reported with loaded=0 and without title, style
      // or parent, while a built-in one is made on the spot.
      ZIMClass *c = zimFindClass(name.c_str(), 0, 0);
      if (c || reg != registered_.end() || builtinClass(name)) {
        if (!c && builtinClass(name)) c = ensureClass(name);
        std::string t = "name=" + name + "\nmodule=" + (reg != registered_.end() ? reg->second : "") +
                        "\nloaded=" + (c ? "1" : "0") + "\n";
        if (c) {
          PCSZ title = "";
          ULONG style = 0;
          bool templates = false;
          guarded(*this, "class info", [&] {
            title = _dkclsQueryTitle(c);
            style = _dkclsQueryStyle(c);
            auto it = classResult_.find(name);
            // A result already held for the class is used, and the class is asked only when there
            // is none.
            templates = it != classResult_.end() ? it->second : _dkclsCreateDefaultTemplates(c, nullptr) != FALSE;
          });
          ZIMClass *p = zimClassParent(c);
          t += std::string("title=") + (title ? title : "") + "\nstyle=" + hex(style) +
               "\ntemplates=" + (templates ? "1" : "0") + "\nparent=" + (p ? zimClassName(p) : "") + "\n";
        }
        out = {"0", t};
      }
    } else if (op == "log") {
      out = {"0", logText()};
    }
  } catch (const ZimFault &z) {
    log("object model error " + std::to_string(z.code) + " in request " + op);
    out = {"1"};
  }
  // Any request may leave unsaved records, so saving is tried after each one. Only for the
  // changing requests does a failed save roll back and turn the reply into a failure; the others
  // keep their answer.
  if (dirty_ && !save() && change) {
    rollback();
    log("request " + op + " undone: the object store cannot be written");
    out = {"1"};
  }
  return out;
}

}  // namespace tvx::shell
