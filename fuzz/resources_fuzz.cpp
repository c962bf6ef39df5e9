// Resource sources of the resource compiler tvxrc: the input is compiled as a source file
// (a fault of the source is an error the compiler reports, nothing else) and both outputs
// are made; or (first byte 1) it is a bitmap file, which when read must hold its pels and
// read back the same once written again. First byte: 0 a source, 1 a bitmap file.
#include <string>
#include <vector>

#include "compiler.hpp"
#include "fuzzkit.hpp"
#include "tvxrc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    tvxrc::Bytes file(data + 1, data + size);
    int cx = 0, cy = 0;
    std::vector<uint32_t> pels;
    if (!tvxrc::decodeBmp(file, cx, cy, pels)) return 0;
    tvxfuzz::check(cx > 0 && cy > 0 && pels.size() == static_cast<size_t>(cx) * static_cast<size_t>(cy),
                   "a bitmap read without its pels");
    int cx2 = 0, cy2 = 0;
    std::vector<uint32_t> again;
    tvxfuzz::check(tvxrc::decodeBmp(tvxrc::encodeBmp(cx, cy, pels), cx2, cy2, again), "a written bitmap does not read");
    tvxfuzz::check(cx2 == cx && cy2 == cy && again == pels, "a written bitmap reads back otherwise");
    return 0;
  }
  tvxfuzz::put("C:\\RES\\IN.RC", data + 1, size - 1);
  try {
    tvxrc::Compiler c({});
    c.compileFile(tvxfuzz::host("C:\\RES\\IN.RC"));
    tvxrc::resOutput(c.resources());
    tvxrc::cppOutput(c.resources(), "IN.RC");
  } catch (const tvxrc::Error &) {}
  return 0;
}
