// The lines a process keeps for the test interface (message boxes, alarms, help requests).
// Only the newest are kept: a program runs for as long as its user likes and shows a box
// or an alarm as often as it likes, and nothing may grow with each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace tvx {

class TestLog {
 public:
  static constexpr std::size_t kKept = 1000;

  void add(std::string line) {
    lines_.push_back(std::move(line));
    if (lines_.size() > kKept) {
      lines_.pop_front();
      ++dropped_;
    }
  }
  void clear() {
    lines_.clear();
    dropped_ = 0;
  }
  // The kept lines, each ended by a line feed; after older ones went, a first line says
  // how many.
  std::string text() const {
    std::string out;
    if (dropped_) out = "(" + std::to_string(dropped_) + " earlier lines not kept)\n";
    for (const auto &l : lines_) out += l + "\n";
    return out;
  }

 private:
  std::deque<std::string> lines_;
  uint64_t dropped_ = 0;
};

}  // namespace tvx
