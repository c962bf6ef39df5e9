// The desktop folder lister: finds the desktop's directory (through the cached path, else
// by walking the local drives) and lists it with the tree below it, depth first.
#include "progobj/folderlister.hpp"

#include <cstring>
#include <memory>
#include <string>

#include "tarvex/tx.h"
#include "tarvex/vwobj.h"

namespace progobj {
namespace {

constexpr size_t kMaxPath = sizeof(FOLDERENTRY::szPath) - 1;
constexpr size_t kMaxText = sizeof(FOLDERENTRY::szText) - 1;

class Lister {
 public:
  Lister(FOLDERLIST *list, ListerCache &cache, const ListerVariant &variant)
      : list_(list), cache_(cache), variant_(variant) {}

  USHORT run() {
    list_->sCount = 0;
    bool found = false;
    APIRET last = NO_ERROR;
    if (!cache_.fFirstCall && cache_.szDesktop[0]) last = scan(cache_.szDesktop, 0, true, found);
    if (cache_.fFirstCall || (!found && !full_)) {
      list_->sCount = 0;  // nothing of a cached scan that failed stays
      last = walkDrives(found);
      cache_.fFirstCall = 0;
    }
    if (full_) return 0;
    return found && (last == NO_ERROR || last == ERROR_NO_MORE_FILES) ? 0 : 1;
  }

 private:
  // Runs a desktop search on the root of every local drive from C: on until the desktop
  // is found; a drive whose attachment cannot be queried ends the walk.
  APIRET walkDrives(bool &found) {
    APIRET last = NO_ERROR;
    ULONG disk = 0, map = 0;
    if (TxQueryCurrentDisk(&disk, &map) != NO_ERROR) return last;
    for (int bit = 2; bit < 26 && !found; ++bit) {
      if (!(map & (1u << bit))) continue;
      char device[3] = {static_cast<char>('A' + bit), ':', '\0'};
      alignas(4) BYTE answer[256];
      ULONG cb = sizeof answer;
      if (TxQueryFSAttach(device, 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2 *>(answer), &cb) != NO_ERROR) break;
      if (reinterpret_cast<FSQBUFFER2 *>(answer)->iType != FSAT_LOCALDRV) continue;
      std::string root = std::string(device) + "\\";
      last = scan(root, 0, true, found);
      if (full_) break;
    }
    return last;
  }

  HOBJECT desktop() {
    if (!desktop_) desktop_ = VwQueryObject("<DK_DESKTOP>");
    return desktop_;
  }

  // The text of an entry's .LONGNAME value, read only within what the search answered.
  std::string longName(const FILEFINDBUF4EA *e, const BYTE *answerEnd) const {
    const BYTE *value = TxFindEntryEA(e);
    if (!value || e->cbEA < 4 || value + e->cbEA > answerEnd) return "";
    size_t n = static_cast<size_t>(value[2] | value[3] << 8);
    if (n > e->cbEA - 4) n = e->cbEA - 4;
    const char *text = reinterpret_cast<const char *>(value + 4);
    const void *nul = std::memchr(text, '\0', n);
    if (nul) n = static_cast<size_t>(static_cast<const char *>(nul) - text);
    return std::string(text, n);
  }

  void addEntry(int depth, const std::string &name, const std::string &path) {
    FOLDERENTRY &entry = list_->aEntries[list_->sCount++];
    std::string text(static_cast<size_t>(3 * depth), ' ');
    for (char c : name) text.push_back(c == '\n' || (c == '\r' && variant_.blankCarriageReturns) ? ' ' : c);
    if (text.size() > kMaxText) text.resize(kMaxText);  // deep trees with long names are cut
    std::memcpy(entry.szText, text.c_str(), text.size() + 1);
    std::memcpy(entry.szPath, path.c_str(), path.size() + 1);
  }

  // Searches prefix + "*" and lists the directories found, each followed by its subtree.
  // In desktop-search mode only the desktop's own directory is taken, and the scan ends
  // with it (found set). Returns the search's last status (ERROR_NO_MORE_FILES at the end).
  APIRET scan(const std::string &prefix, int depth, bool desktopSearch, bool &found) {
    std::string pattern = prefix + "*";
    std::string dir = pattern.substr(0, pattern.rfind('\\') + 1);
    ULONG cb = variant_.cbSearchAnswer;
    std::unique_ptr<ULONG[]> buffer(new ULONG[(cb + 3) / 4]);
    auto *entry = reinterpret_cast<const FILEFINDBUF4EA *>(buffer.get());
    const BYTE *answerEnd = reinterpret_cast<const BYTE *>(buffer.get()) + cb;
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    APIRET rc = TxFindFirstEA(pattern.c_str(), &hdir, FILE_DIRECTORY, buffer.get(), cb, &count, ".LONGNAME");
    for (; rc == NO_ERROR; count = 1, rc = TxFindNext(hdir, buffer.get(), cb, &count)) {
      std::string name(entry->achName, entry->cchName);
      if (!(entry->attrFile & FILE_DIRECTORY) || name == "." || name == "..") continue;
      std::string child = dir + name;
      if (child.size() > kMaxPath) continue;  // no room for its path: it and its subtree are left out
      std::string text = longName(entry, answerEnd);
      if (desktopSearch) {
        if (text.empty() || !desktop() || VwQueryObject(child.c_str()) != desktop()) continue;
        std::memcpy(cache_.szDesktop, child.c_str(), child.size() + 1);
      } else if (text.empty()) {
        text = name;
      }
      if (list_->sCount >= FOLDERLIST_MAX) {
        full_ = true;
        rc = NO_ERROR;
        break;
      }
      addEntry(depth, text, child);
      bool belowFound = false;
      APIRET sub = scan(child + "\\", depth + 1, false, belowFound);
      if (full_) {
        rc = NO_ERROR;
        break;
      }
      if (sub != NO_ERROR && sub != ERROR_NO_MORE_FILES) {
        rc = sub;
        break;
      }
      if (desktopSearch) {
        found = true;
        break;
      }
    }
    TxFindClose(hdir);
    return rc;
  }

  FOLDERLIST *list_;
  ListerCache &cache_;
  const ListerVariant &variant_;
  HOBJECT desktop_ = 0;
  bool full_ = false;  // the list reached FOLDERLIST_MAX: the whole listing ends with 0
};

}  // namespace

USHORT fillFolderList(FOLDERLIST *list, ListerCache &cache, const ListerVariant &variant) {
  return Lister(list, cache, variant).run();
}

}  // namespace progobj
