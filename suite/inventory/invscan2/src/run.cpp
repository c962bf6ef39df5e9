// The inventory run: banner, options, dictionary request, drives A to Z, report request.
#include <cstdlib>
#include <new>

#include "inventory/codes.h"
#include "inventory/invscan.h"
#include "inventory/service.h"
#include "inventory/settings.h"

namespace inv {
namespace {

// Runs one inventory from banner to exit code. The options are parsed, the executable records are
// requested from the service unless all files are wanted, each local drive is scanned into a
// single block of found files, and that block is sent back for the report. The ways out of the
// run, the handler for exhausted memory included, lead through finish(), which checks the log and
// releases the shared settings and dictionary.
void banner(FILE *out) {
  std::fputs("\n\n", out);
  std::fprintf(out, "%32s%s\n", "", "Invscan");
  std::fprintf(out, "%34s%s\n", "", "Version 1.0");
  std::fputs("              Skylane software inventory - all rights reserved\n", out);
  std::fputs("\n", out);
}

int newRequest(SdbBlock **block) {
  int rc = SdbNewBlock(block);
  if (rc) return rc;
  (*block)->type = SDB_REQUEST_TYPE;
  return RC_OK;
}

int addDatabaseParams(SdbBlock *block, const char *function) {
  // The first failure is kept and skips the remaining parameters.
  int rc = SdbAddTextParam(block, SDB_PARAM_DBNAME, "QRDDDB");
  if (!rc) rc = SdbAddTextParam(block, SDB_PARAM_DBKIND, "DATABASE");
  if (!rc) rc = SdbAddTextParam(block, SDB_PARAM_FUNCTION, function);
  return rc;
}

// Releases path copies that the service did not take over (it stopped early).
void freeFoundPaths(SdbBlock *block) {
  // Has to run before SdbFreeBlock, which frees an item's data but not the path it points to.
  // Items too small for a FoundFile are passed over, as the cast would read beyond them.
  for (SdbItem *item = block ? block->firstData : nullptr; item; item = item->next) {
    if (item->code != SDB_DATA_FOUNDFILE || !item->data || item->size < sizeof(FoundFile)) continue;
    auto *ff = static_cast<FoundFile *>(item->data);
    std::free(ff->path);
    ff->path = nullptr;
  }
}

// True when everything written to the stream reached it.
bool written(FILE *f) {
  // A stream that was not opened has nothing to lose. For others the flush comes first, so that
  // ferror also covers what was still buffered.
  if (!f) return true;
  bool ok = std::fflush(f) == 0;
  return ok && !std::ferror(f);
}

int finish(int rc) {
  RunSettings &s = Settings();
  FILE *log = s.log ? s.log : TheConsole().out;
  if (!written(log)) {
    // Goes to the error stream because the log itself has failed. An earlier error code is kept
    // below.
    std::fprintf(TheConsole().err, "INVSCAN2: Error Writing Log File, %s\n",
                 s.logName.empty() ? "standard output" : s.logName.c_str());
    if (rc == RC_OK) rc = RC_OUTPUT_FAILED;
  }
  ResetSettings();
  ReleaseDictionary();
  return rc;
}

int run(int argc, char **argv) {
  RunSettings &s = Settings();

  int rc = ParseOptions(argc, argv);
  if (rc) return finish(rc);

  SdbBlock *execs = nullptr;
  // With /ALL execs stays null, which MatchFile takes as a request to queue files without
  // comparing them.
  if (!s.allFiles) {
    SdbBlock *request = nullptr;
    rc = newRequest(&request);
    if (!rc) rc = addDatabaseParams(request, "SDB_GETEXECS");
    if (!rc) rc = SdbCall(nullptr, request, &execs);
    if (request) SdbFreeBlock(&request);
    if (rc) return finish(rc);
  }

  SdbBlock *found = nullptr;
  rc = newRequest(&found);
  if (rc) {
    if (execs) SdbFreeBlock(&execs);
    return finish(rc);
  }

  ULONG drives = 0;
  QueryLocalDrives(&drives);
  for (int d = 0; d < 26; ++d) {
    // Bit 0 stands for drive A, so a mask of 0x0C scans C and D.
    if (!(drives & (1u << d))) continue;
    char letter = static_cast<char>('A' + d);
    char driveText[3] = {letter, ':', '\0'};
    Log("INVSCAN2: Invscan on drive %c:...\n", letter);
    // Kept apart from rc: a failing drive is logged, the next one is still scanned, and what was
    // found is still reported.
    int driveRc = ScanDrive(execs, found, driveText, letter);
    if (driveRc) Log("INVSCAN2: an error occurred, RC= %d\n", driveRc);
  }

  if (execs) SdbFreeBlock(&execs);
  rc = addDatabaseParams(found, "SDB_ADDINSTALLPROD");
  if (!rc) rc = SdbCall(nullptr, found, nullptr);
  freeFoundPaths(found);
  SdbFreeBlock(&found);

  if (rc == RC_OK) {
    FILE *report = s.report ? s.report : TheConsole().out;
    if (!written(report)) {
      Log("INVSCAN2: Error Writing Report File, %s\n", s.reportName.empty() ? "standard output" : s.reportName.c_str());
      rc = RC_OUTPUT_FAILED;
    }
    if (!written(s.newDict)) {
      Log("INVSCAN2: Error Writing New Dictionary File, %s\n", s.newDictName.c_str());
      rc = RC_OUTPUT_FAILED;
    }
  }
  if (rc == RC_OK) {
    Log("INVSCAN2: Invscan performed successfully\n");
    if (!s.reportName.empty()) Log("INVSCAN2: output report is in the file: %s\n", s.reportName.c_str());
  }
  return finish(rc);
}

}  // namespace

int RunInvscan(int argc, char **argv) {
  ResetSettings();
  ReleaseDictionary();
  banner(TheConsole().out);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    return finish(RC_NO_MEMORY);
  }
}

}  // namespace inv
