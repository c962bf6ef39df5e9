// Two threads bump one counter with no lock: a data race that ThreadSanitizer must report
// (cmake/TsanProbe.cmake).
#include <thread>

namespace {
int g_counter = 0;
void bump() {
  for (int i = 0; i < 100000; ++i) ++g_counter;
}
}  // namespace

int main() {
  std::thread a(bump), b(bump);
  a.join();
  b.join();
  return g_counter > 0 ? 0 : 1;
}
