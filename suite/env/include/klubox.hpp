// Message boxes and the product information (about) box of the environment library, over
// the GUI class library (svb210.hpp). C++ only.
//
// The message boxes fetch numbered message `number` of a message file (KLUGETMESSAGE, with
// nine inserts; an empty string stands for an unused one) and are titled
// "<caption> (<prefix><number as %04d>)", the prefix read from the file ("???" when it
// cannot be). The text loses its trailing line ends and, when it starts with its own
// reference ("KLU0012: "), that lead. A message that cannot be read is shown as
// "Error <code> reading message from file <file>.". The constructors without a file use the
// message file "KLU". After construction, Execute (of the base box) shows the box.
#pragma once

#include "milieu2.h"
#include "svb210.hpp"

class KluMessBox : public MessBox {
 public:
  ~KluMessBox() override;
  KluMessBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
             const String &i1 = String(), const String &i2 = String(), const String &i3 = String(),
             const String &i4 = String(), const String &i5 = String(), const String &i6 = String(),
             const String &i7 = String(), const String &i8 = String(), const String &i9 = String());
  KluMessBox(Window *parent, USHORT style, const String &caption, int number, const String &i1 = String(),
             const String &i2 = String(), const String &i3 = String(), const String &i4 = String(),
             const String &i5 = String(), const String &i6 = String(), const String &i7 = String(),
             const String &i8 = String(), const String &i9 = String());
};

class KluErrorBox : public ErrorBox {
 public:
  ~KluErrorBox() override;
  KluErrorBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
              const String &i1 = String(), const String &i2 = String(), const String &i3 = String(),
              const String &i4 = String(), const String &i5 = String(), const String &i6 = String(),
              const String &i7 = String(), const String &i8 = String(), const String &i9 = String());
  KluErrorBox(Window *parent, USHORT style, const String &caption, int number, const String &i1 = String(),
              const String &i2 = String(), const String &i3 = String(), const String &i4 = String(),
              const String &i5 = String(), const String &i6 = String(), const String &i7 = String(),
              const String &i8 = String(), const String &i9 = String());
};

class KluWarningBox : public WarningBox {
 public:
  ~KluWarningBox() override;
  KluWarningBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
                const String &i1 = String(), const String &i2 = String(), const String &i3 = String(),
                const String &i4 = String(), const String &i5 = String(), const String &i6 = String(),
                const String &i7 = String(), const String &i8 = String(), const String &i9 = String());
  KluWarningBox(Window *parent, USHORT style, const String &caption, int number, const String &i1 = String(),
                const String &i2 = String(), const String &i3 = String(), const String &i4 = String(),
                const String &i5 = String(), const String &i6 = String(), const String &i7 = String(),
                const String &i8 = String(), const String &i9 = String());
};

class KluQueryBox : public QueryBox {
 public:
  ~KluQueryBox() override;
  KluQueryBox(Window *parent, USHORT style, const String &caption, const String &file, int number,
              const String &i1 = String(), const String &i2 = String(), const String &i3 = String(),
              const String &i4 = String(), const String &i5 = String(), const String &i6 = String(),
              const String &i7 = String(), const String &i8 = String(), const String &i9 = String());
  KluQueryBox(Window *parent, USHORT style, const String &caption, int number, const String &i1 = String(),
              const String &i2 = String(), const String &i3 = String(), const String &i4 = String(),
              const String &i5 = String(), const String &i6 = String(), const String &i7 = String(),
              const String &i8 = String(), const String &i9 = String());
};

// An information box has no style.
class KluInfoBox : public InfoBox {
 public:
  ~KluInfoBox() override;
  KluInfoBox(Window *parent, const String &caption, const String &file, int number, const String &i1 = String(),
             const String &i2 = String(), const String &i3 = String(), const String &i4 = String(),
             const String &i5 = String(), const String &i6 = String(), const String &i7 = String(),
             const String &i8 = String(), const String &i9 = String());
  KluInfoBox(Window *parent, const String &caption, int number, const String &i1 = String(),
             const String &i2 = String(), const String &i3 = String(), const String &i4 = String(),
             const String &i5 = String(), const String &i6 = String(), const String &i7 = String(),
             const String &i8 = String(), const String &i9 = String());
};

// The product information box: the product name and version, the maker's notice and logo
// and an OK button. Unless noTimer is non-zero it closes by itself after the platform's logo
// display time (GETINFO "LOGO"; 2,000 ms when that fails; at once when it is 0; never when it
// is negative). 540 x 500 pels on a screen wider than 540 and higher than 500, else 450 x 400,
// centred on the screen.
class KluAboutBox : public ModalDialog {
 public:
  ~KluAboutBox() override;
  KluAboutBox(Window *parent, String product, String version, USHORT noTimer);
  // Draws the logo scaled into its place.
  void Paint(const Rectangle &rect) override;
  // Ends the dialog with 0 (the button's click and the timer's time-out).
  virtual long ButtonHdl(Button *button);

 private:
  FixedText aProductText;
  FixedText aNoticeText;
  PushButton aButton;
  Bitmap aLogo;
  Timer aTimer;
  LONG nCloseTime;
  Rectangle logoPlace_;
};

// Builds the about box, runs it modally and destroys it; the dialog's result (0 when closed
// by the button or the timer).
extern "C" USHORT KLUABOUTDLG(Window *parent, const char *product, const char *version, USHORT noTimer);
