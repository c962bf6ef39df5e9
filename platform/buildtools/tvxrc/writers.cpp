// The resource compiler's writers: the C++ table that binds the resources to the module,
// the binary resource file, and files written only when they change.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tvxrc.hpp"

namespace tvxrc {

void writeFile(const std::string &path, const std::string &content) {
  // Unchanged output keeps its time stamp, so nothing rebuilds for nothing.
  std::ifstream old(path, std::ios::binary);
  // A file that cannot be opened for reading, such as one not there yet, skips the comparison and
  // is written.
  if (old) {
    std::ostringstream ss;
    ss << old.rdbuf();
    if (ss.str() == content) return;
  }
  std::ofstream f(path, std::ios::binary);
  f << content;
  // A failed open also leaves the stream in a failed state, so this test covers it too.
  if (!f) throw Error("cannot write " + path);
}

// Emits one array per resource, named r0, r1 and so on by position, and a table pointing at them.
// A static object in the generated file registers the table when the module loads and deregisters
// it on unload.
std::string cppOutput(const std::vector<Resource> &res, const std::string &source) {
  std::ostringstream o;
  o << "// Resources compiled by tvxrc from " << source << "; regenerated on every build.\n";
  o << "#include \"tarvex/txres.h\"\n\nnamespace {\n\n";
  for (size_t i = 0; i < res.size(); ++i) {
    o << "alignas(4) const unsigned char r" << i << "[] = {";
    const Bytes &d = res[i].data;
    for (size_t k = 0; k < d.size(); ++k) {
      if (k % 16 == 0) o << "\n   ";
      // Without the cast the byte would be printed as a character, not as a number.
      o << ' ' << static_cast<unsigned>(d[k]) << ',';
    }
    // C++ has no arrays of length zero, so empty data gets a filler byte while the table still
    // gives its size as 0. The empty table below is handled likewise.
    if (d.empty()) o << "0";
    o << "\n};\n";
  }
  o << "\nconst TXRESENTRY entries[] = {\n";
  for (size_t i = 0; i < res.size(); ++i)
    o << "    {" << res[i].type << ", " << res[i].id << ", " << res[i].data.size() << ", r" << i << "},\n";
  if (res.empty()) o << "    {0, 0, 0, nullptr},\n";
  o << "};\n\n";
  o << "struct Registration {\n"
    << "  Registration() { TxRegisterResources(entries, " << res.size() << "); }\n"
    << "  ~Registration() { TxDeregisterResources(entries); }\n"
    << "} registration;\n\n}  // namespace\n";
  return o.str();
}

std::string resOutput(const std::vector<Resource> &res) {
  std::string o;
  auto p16 = [&](uint32_t v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
  };
  for (const auto &r : res) {
    o += static_cast<char>(0xFF);
    p16(static_cast<uint32_t>(r.type));
    o += static_cast<char>(0xFF);
    p16(static_cast<uint32_t>(r.id));
    p16(0);
    // The 32-bit size goes out low half first: 70000 is 0x11170, written as 0x1170 and then 1.
    p16(static_cast<uint32_t>(r.data.size() & 0xFFFF));
    p16(static_cast<uint32_t>(r.data.size() >> 16));
    o.append(reinterpret_cast<const char *>(r.data.data()), r.data.size());
  }
  return o;
}

}  // namespace tvxrc
