// Printing through the stand-in spooler: the default printer of the system profile, job
// properties, a queued device context, documents and pages as PNG files in the spool.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>

#include "gfxtest.hpp"
#include "tarvex/vp.h"

using namespace gfxtest;

namespace {

// Prints through a queued device context and checks what arrives in the spool directory: one PNG
// for each page and a job.txt of key=value lines. SetUp writes the profile entries that
// openDefault reads to find queue, driver and device. A document runs from DEVESC_STARTDOC through
// drawing, with DEVESC_NEWFRAME between pages, to DEVESC_ENDDOC, DEVESC_ABORTDOC or the closing of
// the context. Only then are the files read back.
class Printing : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  HAB hab = VwInitialize(0);
  ~Printing() override { VwTerminate(hab); }

  void SetUp() override {
    // The first entry names the default printer, ended by a semicolon; the second, keyed by that
    // name, holds description, driver.device and queue, separated by semicolons. openDefault cuts
    // the strings at exactly these places.
    ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER", "PRINTER", "LASER;"));
    ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER_PRINTER", "LASER",
                                     "Office laser;LASERDRV.Model 5;LPT1Q;;"));
  }
  // A path on the host, since the tests look at the spool with stat and fopen and not through the
  // emulated drives.
  std::string spool(const std::string &rel) const { return root.dir() + "/spool/" + rel; }
  static bool exists(const std::string &p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
  }
  static std::string slurp(const std::string &p) {
    std::string s;
    FILE *f = std::fopen(p.c_str(), "rb");
    // A file that cannot be opened reads as empty, so the searches for job.txt lines fail in the
    // calling test.
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }

  // The way a program opens the default printer: profile, job properties, queued DC.
  HDC openDefault(std::vector<BYTE> &props) {
    char printer[100] = {}, desc[256] = {};
    VpQueryProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER", "PRINTER", "", printer, sizeof printer);
    std::string name(printer);
    name = name.substr(0, name.find(';'));
    VpQueryProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER_PRINTER", name.c_str(), "", desc, sizeof desc);
    std::string d(desc);
    std::string driver = d.substr(d.find(';') + 1);
    // The queue is cut out before driver is shortened, because it follows the driver in the same
    // string: "LASERDRV.Model 5;LPT1Q;;" gives "LPT1Q;;" here, and the next lines trim the two to
    // "LASERDRV.Model 5" and "LPT1Q".
    std::string queue = driver.substr(driver.find(';') + 1);
    driver = driver.substr(0, driver.find(';'));
    queue = queue.substr(0, queue.find(';'));
    std::string drv = driver.substr(0, driver.find('.')), dev = driver.substr(driver.find('.') + 1);
    // Without a buffer the call returns the size needed; the second call fills a buffer of that
    // size.
    LONG size = VdPostDeviceModes(0, nullptr, drv.c_str(), dev.c_str(), name.c_str(), DPDM_QUERYJOBPROP);
    EXPECT_GT(size, static_cast<LONG>(sizeof(DRIVDATA)) - 1);
    props.assign(static_cast<size_t>(size), 0);
    auto *pdd = reinterpret_cast<PDRIVDATA>(props.data());
    EXPECT_EQ(VdPostDeviceModes(0, pdd, drv.c_str(), dev.c_str(), name.c_str(), DPDM_QUERYJOBPROP), DEV_OK);
    EXPECT_STREQ(pdd->szDeviceName, "Model 5");
    // Kept in members, as the job properties are kept in the caller's props, so that the text and
    // data dop points to outlive this function.
    queue_ = queue;
    driver_ = driver;
    PCSZ dop[] = {queue_.c_str(), driver_.c_str(), reinterpret_cast<PCSZ>(pdd), "GX_Q_STD", "[ZF]", "GXPRINT"};
    return VdOpenDC(0, OD_QUEUED, "*", 6, const_cast<PDEVOPENDATA>(dop), 0);
  }
  std::string queue_, driver_;
};

// ImageMagick's view of a PNG: "width height".
std::string identify(const std::string &path) {
  std::string cmd = "identify -format '%w %h' '" + path + "' 2>/dev/null";
  // The deleter closes the pipe with pclose on every return. If identify is not installed the
  // result is empty and the size check fails.
  std::unique_ptr<FILE, int (*)(FILE *)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return "";
  std::array<char, 128> buf{};
  size_t n = std::fread(buf.data(), 1, buf.size() - 1, p.get());
  return std::string(buf.data(), n);
}

}  // namespace

TEST_F(Printing, PagesOfADocumentLandInTheSpool) {
  std::vector<BYTE> props;
  HDC dc = openDefault(props);
  ASSERT_NE(dc, 0u);
  LONG wh[2];
  ASSERT_TRUE(VdQueryCaps(dc, 4, 2, wh));  // items 4 and 5: width and height
  // 8.27 by 11.69 inches at 100 pels each; the resolution below is the same density per metre, 100
  // / 0.0254 = 3937.
  EXPECT_EQ(wh[0], 827);                   // A4 at 100 pels per inch
  EXPECT_EQ(wh[1], 1169);
  LONG res;
  VdQueryCaps(dc, CAPS_HORIZONTAL_RESOLUTION, 1, &res);
  EXPECT_EQ(res, 3937);
  SIZEL page{wh[0], wh[1]};
  HPS ps = VgCreatePS(0, dc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  ASSERT_NE(ps, 0u);
  ASSERT_EQ(VdEscape(dc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  VgSetColor(ps, CLR_BLACK);
  POINTL a{100, 100}, b{199, 149};
  VgMove(ps, &a);
  VgBox(ps, DRO_FILL, &b, 0, 0);
  POINTL t{100, 1000};
  VgCharStringAt(ps, &t, 6, "Page 1");
  // Ends page 1 and starts a blank page 2 in the same document; the presentation space stays in
  // use.
  ASSERT_EQ(VdEscape(dc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr), DEV_OK);
  VgSetColor(ps, CLR_RED);
  VgMove(ps, &a);
  VgBox(ps, DRO_OUTLINE, &b, 0, 0);
  // On input the size of the output buffer, the two bytes of jobId.
  LONG outCount = 2;
  USHORT jobId = 0;
  ASSERT_EQ(VdEscape(dc, DEVESC_ENDDOC, 0, nullptr, &outCount, reinterpret_cast<PBYTE>(&jobId)), DEV_OK);
  EXPECT_EQ(jobId, 1);
  VgAssociate(ps, 0);
  VgDestroyPS(ps);
  // Unlike a metafile context, a printer context closes with a plain status and no handle.
  EXPECT_EQ(VdCloseDC(dc), static_cast<HMF>(DEV_OK));

  std::string p1 = spool("LPT1Q/job0001/page001.png"), p2 = spool("LPT1Q/job0001/page002.png");
  ASSERT_TRUE(exists(p1));
  ASSERT_TRUE(exists(p2));
  EXPECT_FALSE(exists(spool("LPT1Q/job0001/page003.png")));
  EXPECT_EQ(identify(p1), "827 1169");
  std::vector<uint32_t> px;
  LONG cx, cy;
  ASSERT_TRUE(readPng(p1, px, cx, cy));
  // Rows run from the bottom, so the index is y * 827 + x: this is pel (150, 120), within the box
  // from (100, 100) to (199, 149).
  EXPECT_EQ(px[120 * 827 + 150], 0x000000u);  // inside the filled box
  EXPECT_EQ(px[50 * 827 + 50], 0xFFFFFFu);    // paper
  ASSERT_TRUE(readPng(p2, px, cx, cy));
  // Row 100 is the bottom edge of the box, while row 120 lies inside it and stays white because
  // only the outline was drawn.
  EXPECT_EQ(px[100 * 827 + 150], 0xFF0000u);  // the outline on the second page
  EXPECT_EQ(px[120 * 827 + 150], 0xFFFFFFu);  // the first page's drawing is gone
  std::string job = slurp(spool("LPT1Q/job0001/job.txt"));
  EXPECT_NE(job.find("pages=2\n"), std::string::npos) << job;
  EXPECT_NE(job.find("status=complete\n"), std::string::npos);
  EXPECT_NE(job.find("datatype=GX_Q_STD\n"), std::string::npos);
  EXPECT_NE(job.find("driver=LASERDRV\n"), std::string::npos);
  EXPECT_NE(job.find("device=Model 5\n"), std::string::npos);
  EXPECT_NE(job.find("comment=[ZF]\n"), std::string::npos);
  EXPECT_NE(job.find("queueprocessor=GXPRINT\n"), std::string::npos);
}

TEST_F(Printing, JobsOneAfterAnotherAndClosingEndsTheDocument) {
  std::vector<BYTE> props;
  for (int job = 1; job <= 2; ++job) {
    HDC dc = openDefault(props);
    ASSERT_NE(dc, 0u);
    HPS ps = VgCreatePS(0, dc, nullptr, PU_PELS | GPIA_ASSOC);
    // The line break in the title must become a space in job.txt, or the title would add a status
    // line of its own. The length passed includes the closing null.
    const char name[] = "Report\nstatus=forged";
    ASSERT_EQ(
        VdEscape(dc, DEVESC_STARTDOC, sizeof name, reinterpret_cast<PBYTE>(const_cast<char *>(name)), nullptr, nullptr),
        DEV_OK);
    EXPECT_EQ(VdEscape(dc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEVESC_ERROR);  // already open
    POINTL p{10, 10};
    VgSetPel(ps, &p);
    VgDestroyPS(ps);
    VdCloseDC(dc);  // without ENDDOC: the document ends with its page
  }
  // Each document gets its own job directory, and page numbers start again at 1.
  for (const char *j : {"job0001", "job0002"}) {
    std::string dir = spool(std::string("LPT1Q/") + j);
    EXPECT_TRUE(exists(dir + "/page001.png")) << j;
    std::string txt = slurp(dir + "/job.txt");
    EXPECT_NE(txt.find("document=Report status=forged\n"), std::string::npos) << txt;  // one line per value
    EXPECT_NE(txt.find("pages=1\n"), std::string::npos) << txt;
  }
}

TEST_F(Printing, EmptyLastPageIsNotSpooledAndAbortKeepsNothingMore) {
  std::vector<BYTE> props;
  HDC dc = openDefault(props);
  HPS ps = VgCreatePS(0, dc, nullptr, PU_PELS | GPIA_ASSOC);
  // With no document open, ending one or starting a new page is an error.
  EXPECT_EQ(VdEscape(dc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr), DEVESC_ERROR);
  EXPECT_EQ(lastError(), VGERR_NO_DOCUMENT);
  EXPECT_EQ(VdEscape(dc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr), DEVESC_ERROR);
  ASSERT_EQ(VdEscape(dc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  POINTL p{10, 10};
  VgSetPel(ps, &p);
  ASSERT_EQ(VdEscape(dc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr), DEV_OK);
  // Nothing was drawn after the new frame, so the document ends with one page and page002.png is
  // not written.
  ASSERT_EQ(VdEscape(dc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  EXPECT_TRUE(exists(spool("LPT1Q/job0001/page001.png")));
  EXPECT_FALSE(exists(spool("LPT1Q/job0001/page002.png")));
  // The same context can start another document, which becomes job 2. Aborting it leaves a job.txt
  // with its status but no page, although a pel was drawn.
  ASSERT_EQ(VdEscape(dc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  VgSetPel(ps, &p);
  ASSERT_EQ(VdEscape(dc, DEVESC_ABORTDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  EXPECT_FALSE(exists(spool("LPT1Q/job0002/page001.png")));
  EXPECT_NE(slurp(spool("LPT1Q/job0002/job.txt")).find("status=aborted"), std::string::npos);
  EXPECT_EQ(VdEscape(dc, 99, 0, nullptr, nullptr, nullptr), DEVESC_NOTIMPLEMENTED);
  LONG asked = DEVESC_NEWFRAME;
  // The number of the escape asked about goes in as a four-byte value.
  EXPECT_EQ(VdEscape(dc, DEVESC_QUERYESCSUPPORT, 4, reinterpret_cast<PBYTE>(&asked), nullptr, nullptr), DEV_OK);
  asked = 77;
  EXPECT_EQ(VdEscape(dc, DEVESC_QUERYESCSUPPORT, 4, reinterpret_cast<PBYTE>(&asked), nullptr, nullptr),
            DEVESC_NOTIMPLEMENTED);
  VgDestroyPS(ps);
  VdCloseDC(dc);
  // Escapes are for printers.
  HDC mem = VdOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
  EXPECT_EQ(VdEscape(mem, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEVESC_ERROR);
  VdCloseDC(mem);
}

TEST_F(Printing, OnlyQueuesOfProfilePrintersAndSafeNamesOpen) {
  // This puts "../../etc" into the profile as a printer's queue, so being listed there is not
  // enough for a name to open.
  ASSERT_TRUE(VpWriteProfileString(HINI_SYSTEMPROFILE, "GX_SPOOLER_PRINTER", "EVIL", "x;DRV;../../etc;;"));
  for (const char *queue : {"NOSUCHQ", "../../etc", "", "LPT1Q/../X"}) {
    PCSZ dop[] = {queue, "LASERDRV", nullptr, "GX_Q_STD"};
    EXPECT_EQ(VdOpenDC(0, OD_QUEUED, "*", 4, const_cast<PDEVOPENDATA>(dop), 0), 0u) << queue;
    EXPECT_EQ(lastError(), VGERR_INVALID_QUEUE);
  }
  // A null queue name is refused like the empty one.
  PCSZ none[] = {nullptr};
  EXPECT_EQ(VdOpenDC(0, OD_QUEUED, "*", 1, const_cast<PDEVOPENDATA>(none), 0), 0u);
  EXPECT_FALSE(exists(root.dir() + "/etc"));
  // Queue names match without case.
  PCSZ lower[] = {"lpt1q", "LASERDRV"};
  HDC dc = VdOpenDC(0, OD_QUEUED, "*", 2, const_cast<PDEVOPENDATA>(lower), 0);
  EXPECT_NE(dc, 0u);
  VdCloseDC(dc);
  // An information context of the printer tells its page size.
  PCSZ info[] = {"LPT1Q"};
  // The queue name alone is enough here, and the width matches that of the queued context.
  HDC ic = VdOpenDC(0, OD_INFO, "*", 1, const_cast<PDEVOPENDATA>(info), 0);
  LONG w;
  ASSERT_TRUE(VdQueryCaps(ic, CAPS_WIDTH, 1, &w));
  EXPECT_EQ(w, 827);
  VdCloseDC(ic);
  // A missing driver name and, below, the option value 7 both give DPDM_ERROR instead of a size.
  EXPECT_EQ(VdPostDeviceModes(0, nullptr, nullptr, "x", "y", DPDM_QUERYJOBPROP), DPDM_ERROR);
  EXPECT_EQ(VdPostDeviceModes(0, nullptr, "DRV", "x", "y", 7), DPDM_ERROR);
}
