// The null display driver: nothing reaches a host display. The screen is the screen
// table's composition (tvxscreen.hpp), which every process of the root reads alike.
//
// A program that has this driver because its display could not be used (no DISPLAY, one
// that does not open, a visual the X11 driver cannot draw on) says so on standard error
// when it first shows a window; TARVEX_DISPLAY=null chooses it quietly.
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "tvxdisplay.hpp"

namespace tvx {

namespace {

class NullPresenter : public HostPresenter {
 public:
  explicit NullPresenter(std::string headless) : headless_(std::move(headless)) {}
  bool interactive() const override { return false; }
  void showWindow(HWND, const Rect &, bool shown, const std::shared_ptr<Surface> &) override {
    if (shown) noteHeadless();
  }

 private:
  // A program that cannot show its windows says so once, when it shows the first one.
  void noteHeadless() {
    if (headless_.empty()) return;
    std::call_once(once_, [this] {
      std::fprintf(stderr, "%s: %s; the program runs without windows\n", program_invocation_short_name,
                   headless_.c_str());
    });
  }

  std::string headless_;  // why this driver stands in for a display ("" when it was asked for)
  std::once_flag once_;
};

}  // namespace

std::unique_ptr<HostPresenter> nullPresenter(std::string headless) {
  return std::make_unique<NullPresenter>(std::move(headless));
}

}  // namespace tvx
