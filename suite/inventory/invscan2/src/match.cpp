// Matching a candidate file against the dictionary's executable records.
#include <cstdlib>
#include <cstring>
#include <new>

#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/settings.h"

namespace inv {
namespace {

// Decides whether a scanned file belongs in the list of found files and queues one item per hit.
// MatchFile turns an allocation failure into a return code; the walk behind it tests size and name
// first, where selected, and reads the file for a fingerprint only when a record passes those.
// With no records given, each file that yields a fingerprint is queued. The path copy made here is
// not freed with the block, so whoever holds the block must release it first.
int queueFound(SdbBlock *found, const ExeFingerprint &fp, const char *entry, const std::string &path) {
  char *copy = static_cast<char *>(std::malloc(path.size() + 1));
  if (!copy) return RC_NO_MEMORY;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  SdbItem *item = nullptr;
  int rc = SdbAddData(found, sizeof(FoundFile), &item);
  if (rc) {
    std::free(copy);
    return rc;
  }
  item->code = SDB_DATA_FOUNDFILE;
  auto *ff = static_cast<FoundFile *>(item->data);
  std::memcpy(ff->key, fp.key, sizeof ff->key);
  // The item's data comes zero-filled, so stopping one byte short leaves the terminator in place.
  std::strncpy(ff->entry, entry, sizeof ff->entry - 1);
  std::memcpy(ff->date, fp.date, sizeof ff->date);
  ff->path = copy;
  ff->size = fp.size;
  ff->type = fp.type;
  return RC_OK;
}

std::string upperName(const char *name, size_t room) {
  std::string s(name, strnlen(name, room));
  UpperCase(s);
  return s;
}

}  // namespace

// Returns 0 for a match. A record's key is compared whenever it has one, whatever options are set;
// size and type count only if selected.
int CompareFingerprints(const ExeFingerprint &file, const ExeFingerprint &record) {
  const RunSettings &s = Settings();
  if (record.hasKey && std::strncmp(file.key, record.key, KEY_ROOM) != 0) return 1;
  if (s.compareSize && file.size != record.size) return 1;
  if (s.compareType && file.type != record.type) return 1;
  return 0;
}

namespace {

int matchFile(std::string &path, ULONG size, const FileStamp &stamp, const SdbBlock *execs, SdbBlock *found) {
  ExeFingerprint fp;
  if (!execs) {
    int rc = MakeFingerprint(path.c_str(), &stamp, size, &fp);
    if (rc) return rc;
    return queueFound(found, fp, "", path);
  }

  const RunSettings &s = Settings();
  if (s.compareName) UpperCase(path);
  std::string base = BaseName(path.c_str());
  UpperCase(base);

  bool haveFingerprint = false;
  bool held = false;
  char heldEntry[ENTRY_ROOM] = {};
  for (const SdbItem *item = execs->firstData; item; item = item->next) {
    if (!item->data || item->size < sizeof(ExeFingerprint)) continue;
    const auto *rec = static_cast<const ExeFingerprint *>(item->data);
    if (s.compareSize && rec->size != size) continue;
    if (s.compareName && upperName(rec->name, sizeof rec->name) != base) continue;
    // Made at most once per file, before anything is queued for it, so a failure here leaves the
    // found list untouched.
    if (!haveFingerprint) {
      int rc = MakeFingerprint(path.c_str(), &stamp, size, &fp);
      if (rc) return rc;
      haveFingerprint = true;
    }
    if (CompareFingerprints(fp, *rec) != 0) continue;
    // The last matching record wins: with three matches, one item carrying the third entry is
    // queued after the loop.
    if (s.oneQueueEntry) {
      held = true;
      std::memset(heldEntry, 0, sizeof heldEntry);
      std::memcpy(heldEntry, rec->entry, strnlen(rec->entry, sizeof heldEntry - 1));
    } else {
      int rc = queueFound(found, fp, rec->entry, path);
      if (rc) return rc;
    }
  }
  if (held) return queueFound(found, fp, heldEntry, path);
  return RC_OK;
}

}  // namespace

int MatchFile(std::string &path, ULONG size, const FileStamp &stamp, const SdbBlock *execs, SdbBlock *found) {
  try {
    return matchFile(path, size, stamp, execs, found);
  } catch (const std::bad_alloc &) {
    return RC_NO_MEMORY;
  }
}

}  // namespace inv
