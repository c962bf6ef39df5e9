// The stand-in spooler: printer device contexts keep each page of a document as a PNG
// file under $TARVEX_ROOT/spool/<queue>/job<NNNN>/, with job.txt describing the job.
// Queues are those named by the printers of the system profile.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "gfx.hpp"
#include "tarvex/vp.h"
#include "tvxcore.hpp"

namespace tvx::gfx {

namespace {

// A queue name becomes one directory name under the spool, so only 1 to 64 characters that
// std::isalnum accepts, or '_', '-' and '.', pass. A '/' fails, and "." and ".." are refused by
// name because their characters would pass.
bool safeName(const std::string &s) {
  if (s.empty() || s.size() > 64 || s == "." || s == "..") return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// Compares byte by byte through toupper. The casts matter because toupper is undefined for
// negative char values.
bool sameText(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Counts fields from 0: for "a;b;c" and n = 2, start moves 0, 2, 4 and the result is "c". A field
// past the end gives an empty string, just as an empty field does.
std::string field(const std::string &s, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t p = s.find(';', start);
    if (p == std::string::npos) return std::string();
    start = p + 1;
  }
  size_t end = s.find(';', start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An existing entry counts as success. The parent must already exist, which is why startJob makes
// the spool directory before the queue's.
bool makeDir(const std::string &p) { return ::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST; }

}  // namespace

// Walks the key names as NUL-ended strings up to an empty one, then compares the queue field of
// each value regardless of case. canonical gets the profile's spelling, so "lp1" and "LP1" lead to
// the same directory; it is left untouched when the result is false.
bool printerQueueKnown(const std::string &queue, std::string &canonical) {
  if (!safeName(queue)) return false;
  char keys[8192];
  ULONG n = VpQueryProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER_PRINTER", nullptr, nullptr, keys, sizeof keys);
  for (ULONG i = 0; i < n && keys[i];) {
    std::string key(keys + i);
    // Advances before the continue below; otherwise a key with an empty value would be read again
    // forever.
    i += static_cast<ULONG>(key.size()) + 1;
    char val[512];
    if (VpQueryProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER_PRINTER", key.c_str(), "", val, sizeof val) == 0) continue;
    std::string q = field(val, 2);
    if (sameText(q, queue) && safeName(q)) {
      canonical = q;
      return true;
    }
  }
  return false;
}

bool writePagePng(const PelBuffer &pels, const std::string &hostPath) {
  return writePngPels(hostPath, pels.cx, pels.cy, [&](int32_t x, int32_t y) { return pels.rgbAt(x, y); });
}

namespace {

// Starts a job: a new directory spool/<queue>/job<NNNN>.
bool startJob(PrintJob &job) {
  std::string spool = rootDir() + "/spool";
  std::string qdir = spool + "/" + job.queue;
  if (!makeDir(spool) || !makeDir(qdir)) return false;
  // Takes the lowest free number: with job0001 and job0003 present, the new job is job0002.
  for (int id = 1; id <= 9999; ++id) {
    char name[32];
    std::snprintf(name, sizeof name, "/job%04d", id);
    std::string dir = qdir + name;
    // mkdir both tests and claims the number in one step, so two jobs starting together cannot get
    // the same directory.
    if (::mkdir(dir.c_str(), 0777) == 0) {
      job.jobId = id;
      job.dir = dir;
      job.pages = 0;
      job.started = true;
      return true;
    }
    // An error other than a taken name would recur for the next number too, so the search ends.
    if (errno != EEXIST) return false;
  }
  return false;
}

// Holds the page mutex from writing to clearing. The page count rises only after a successful
// write, so a failed page keeps its image and its number for another try.
bool spoolPage(PrintJob &job) {
  std::lock_guard<std::mutex> g(job.page->mu);
  char name[32];
  std::snprintf(name, sizeof name, "/page%03d.png", job.pages + 1);
  if (!writePagePng(job.page->pels, job.dir + name)) return false;
  ++job.pages;
  std::fill(job.page->pels.rgb.begin(), job.page->pels.rgb.end(), 0xFFFFFFu);
  job.dirty = false;
  return true;
}

// One line per value: line ends within a value become blanks.
std::string line(std::string v) {
  // A line end left in a value would begin a new line that reads as another key: "a\nstatus=x"
  // becomes "a status=x".
  for (char &c : v)
    if (c == '\n' || c == '\r') c = ' ';
  return v;
}

// Rewrites the whole file at each change of state, so it holds one status and the current page
// count.
bool writeJobFile(const PrintJob &job, const char *status) {
  std::ofstream f(job.dir + "/job.txt", std::ios::binary | std::ios::trunc);
  f << "queue=" << job.queue << "\n"
    << "document=" << line(job.document) << "\n"
    << "driver=" << line(job.driver) << "\n"
    << "device=" << line(job.device) << "\n"
    << "datatype=" << line(job.dataType) << "\n"
    << "comment=" << line(job.comment) << "\n"
    << "queueprocessor=" << line(job.queueProc) << "\n"
    << "pages=" << job.pages << "\n"
    << "status=" << status << "\n";
  return static_cast<bool>(f);
}

}  // namespace

// Ends the document of a printer device context (its mutex held).
void endDocument(Dc &dc) {
  PrintJob &job = *dc.job;
  bool dirty;
  {
    // The lock ends with this block because spoolPage takes the same non-recursive mutex.
    std::lock_guard<std::mutex> g(job.page->mu);
    dirty = job.dirty;
  }
  // spoolPage clears dirty, so ending right after a new frame, with nothing drawn since, adds no
  // blank last page.
  if (dirty) spoolPage(job);
  writeJobFile(job, "complete");
  job.started = false;
}

// A document runs from STARTDOC through any number of NEWFRAMEs to ENDDOC or ABORTDOC, with
// job.started deciding which are allowed. The device context's mutex is taken before the page's;
// keep that order.
extern "C" LONG APIENTRY VdEscape(HDC hdc, LONG lCode, LONG lInCount, PBYTE pbInData, PLONG plOutCount,
                                  PBYTE pbOutData) {
  auto dc = dcTable().get(hdc);
  if (!dc) {
    setError(VGERR_INVALID_HDC);
    return DEVESC_ERROR;
  }
  if (!dc->job) {
    setError(VGERR_INVALID_ESCAPE);
    return DEVESC_ERROR;
  }
  std::lock_guard<std::mutex> g(dc->mu);
  PrintJob &job = *dc->job;
  switch (lCode) {
    case DEVESC_QUERYESCSUPPORT: {
      LONG asked = 0;
      if (!pbInData || lInCount < 4) {
        setError(VGERR_INVALID_PARAMETER);
        return DEVESC_ERROR;
      }
      // Copied bytewise because the caller's buffer need not be aligned for a LONG.
      std::memcpy(&asked, pbInData, 4);
      return asked >= DEVESC_STARTDOC && asked <= DEVESC_ABORTDOC ? DEV_OK : DEVESC_NOTIMPLEMENTED;
    }
    case DEVESC_STARTDOC: {
      if (job.started) {
        setError(VGERR_DOCUMENT_OPEN);
        return DEVESC_ERROR;
      }
      // strnlen stops at the first NUL or at lInCount, so a name without a NUL is accepted.
      job.document = (pbInData && lInCount > 0)
                         ? std::string(reinterpret_cast<const char *>(pbInData),
                                       strnlen(reinterpret_cast<const char *>(pbInData), static_cast<size_t>(lInCount)))
                         : std::string();
      if (!startJob(job)) {
        setError(VGERR_SPOOL_FAILED);
        return DEVESC_ERROR;
      }
      {
        // Whatever was drawn before the document started is wiped, so page one begins white.
        std::lock_guard<std::mutex> pg(job.page->mu);
        std::fill(job.page->pels.rgb.begin(), job.page->pels.rgb.end(), 0xFFFFFFu);
        job.dirty = false;
      }
      writeJobFile(job, "spooling");
      return DEV_OK;
    }
    case DEVESC_NEWFRAME:
      if (!job.started) {
        setError(VGERR_NO_DOCUMENT);
        return DEVESC_ERROR;
      }
      if (!spoolPage(job)) {
        setError(VGERR_SPOOL_FAILED);
        return DEVESC_ERROR;
      }
      writeJobFile(job, "spooling");
      return DEV_OK;
    case DEVESC_ENDDOC:
      if (!job.started) {
        setError(VGERR_NO_DOCUMENT);
        return DEVESC_ERROR;
      }
      endDocument(*dc);
      // The job number is optional output: without room for two bytes the document still ends with
      // DEV_OK.
      if (plOutCount && *plOutCount >= 2 && pbOutData) {
        // Job numbers stop at 9999, so the narrowing loses nothing.
        USHORT id = static_cast<USHORT>(job.jobId);
        std::memcpy(pbOutData, &id, 2);
        *plOutCount = 2;
      }
      return DEV_OK;
    case DEVESC_ABORTDOC:
      if (!job.started) {
        setError(VGERR_NO_DOCUMENT);
        return DEVESC_ERROR;
      }
      // Pages already spooled stay on disk; the unfinished one is not written.
      writeJobFile(job, "aborted");
      job.started = false;
      return DEV_OK;
    default: setError(VGERR_INVALID_ESCAPE); return DEVESC_NOTIMPLEMENTED;
  }
}

extern "C" LONG APIENTRY VdPostDeviceModes(HAB, PDRIVDATA pdrivData, PCSZ pszDriverName, PCSZ pszDeviceName, PCSZ,
                                           ULONG flOptions) {
  constexpr LONG kSize = static_cast<LONG>(offsetof(DRIVDATA, abGeneralData)) + 16;
  if (!pszDriverName || !*pszDriverName || flOptions > DPDM_QUERYJOBPROP) {
    setError(VGERR_INVALID_PARAMETER);
    return DPDM_ERROR;
  }
  // A null buffer asks for the size, so callers can allocate before the real call.
  if (!pdrivData) return kSize;
  // Only the length is checked here; the caller's settings stay as they are.
  if (flOptions == DPDM_CHANGEPROP) {
    if (pdrivData->cb < static_cast<LONG>(offsetof(DRIVDATA, abGeneralData))) {
      setError(VGERR_INVALID_LENGTH);
      return DPDM_ERROR;
    }
    return DEV_OK;
  }
  std::memset(pdrivData, 0, static_cast<size_t>(kSize));
  pdrivData->cb = kSize;
  pdrivData->lVersion = 1;
  std::string dev = pszDeviceName ? pszDeviceName : "";
  // Copies at most one byte less than the field, so the zero from memset ends even a name that is
  // cut.
  std::strncpy(pdrivData->szDeviceName, dev.c_str(), sizeof pdrivData->szDeviceName - 1);
  return DEV_OK;
}

}  // namespace tvx::gfx
