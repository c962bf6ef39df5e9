// The product information (about) box.
#include <cstdlib>
#include <memory>

#include "klubox.hpp"

namespace {

// Resources of the library (res/milieu2.rc).
constexpr USHORT kVersionText = 257;
constexpr USHORT kTitleText = 258;
constexpr USHORT kNoticeText = 259;
constexpr USHORT kButtonText = 260;
constexpr USHORT kLogoBitmap = 1000;

// Used only when GETINFO itself fails; an absent profile entry already gets the same default
// there.
constexpr LONG kDefaultCloseTime = 2000;

// The logo display time: GETINFO "LOGO" (a 9-byte buffer), else 2,000 ms.
LONG logoTime() {
  // The value is a 16-bit number in decimal, so the longest text, "-32768", takes 7 bytes with its
  // NUL and fits.
  char text[9];
  ULONG length = sizeof text;
  if (GETINFO("LOGO", text, &length) != KLU_OK) return kDefaultCloseTime;
  return std::strtol(text, nullptr, 10);
}

}  // namespace

KluAboutBox::KluAboutBox(Window *parent, String product, String version, USHORT noTimer)
    : ModalDialog(parent), aProductText(this), aNoticeText(this), aButton(this), nCloseTime(-1) {
  if (!noTimer) {
    nCloseTime = logoTime();
    if (nCloseTime == 0) EndDialog(0);
  }

  // The ResIds below use this manager, which goes when the constructor returns, so all texts and
  // the logo are loaded here.
  const std::unique_ptr<ResMgr> res(ResMgr::CreateResMgr("MILIEU2"));
  aLogo = Bitmap(ResId(kLogoBitmap, res.get()));
  SetText(product + String(ResId(kTitleText, res.get())));
  aProductText.SetText(product + "\n" + String(ResId(kVersionText, res.get())) + version);
  aNoticeText.SetText(String(ResId(kNoticeText, res.get())));
  aButton.SetText(String(ResId(kButtonText, res.get())));

  const LONG screenW = VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  const LONG screenH = VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  // On a 640 x 480 screen the height fails the test, so the small box is used, placed at (95, 40).
  const bool large = screenW > 540 && screenH > 500;
  const Size size = large ? Size(540, 500) : Size(450, 400);
  SetPosSizePixel(Point((screenW - size.Width()) / 2, (screenH - size.Height()) / 2), size);

  const Size client = GetOutputSizePixel();
  const LONG w = client.Width(), h = client.Height();
  const LONG d = 50, e = large ? 30 : 10;
  aProductText.SetPosSizePixel(Point(10, h / 2 - d), Size(w - 20, 50));
  aNoticeText.SetPosSizePixel(Point(10, h / 2 + e), Size(w - 20, h / 3));
  aNoticeText.SetFont(Font("Helv", Size(0, 10)));
  aButton.SetPosSizePixel(Point((w - 80) / 2, h - h / 12 - 17), Size(80, 35));
  // With a client area of 540 x 480 this gives 280 x 130 at (130, 30), ending at 160, above the
  // product text at 190.
  const LONG logoW = 2 * (h / 3) - 40, logoH = h / 3 - 30;
  logoPlace_ = Rectangle(Point((w - logoW) / 2, 30), Size(logoW, logoH));

  aButton.SetClickHdl(Link(this, &KluAboutBox::ButtonHdl));
  // The time-out passes no button, so ButtonHdl must not use its argument.
  aTimer.SetTimeoutHdl(Link([this](void *) { return ButtonHdl(nullptr); }));
  // Only a positive time may reach the cast: a negative one would turn into a huge unsigned delay.
  if (!noTimer && nCloseTime > 0) {
    aTimer.SetTimeout(static_cast<ULONG>(nCloseTime));
    aTimer.Start();
  }

  Invalidate();
  aProductText.Show();
  aNoticeText.Show();
  aButton.Show();
}

KluAboutBox::~KluAboutBox() = default;

void KluAboutBox::Paint(const Rectangle &) { DrawBitmap(logoPlace_.TopLeft(), logoPlace_.GetSize(), aLogo); }

long KluAboutBox::ButtonHdl(Button *) {
  EndDialog(0);
  return 0;
}

extern "C" USHORT KLUABOUTDLG(Window *parent, const char *product, const char *version, USHORT noTimer) {
  // The box lives on the stack, so it is destroyed only after Execute has returned the result.
  KluAboutBox box(parent, product, version, noTimer);
  return static_cast<USHORT>(box.Execute());
}
