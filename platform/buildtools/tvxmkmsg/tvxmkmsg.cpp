// tvxmkmsg: compiles a message source into a binary message file.
//   tvxmkmsg SOURCE [OUTPUT]
// OUTPUT defaults to SOURCE with its extension replaced by ".MSG". Paths are host paths.
// Exit codes: 0 written; 1 the source has an error (reported as SOURCE:LINE: text) or a
// file cannot be read or written; 2 wrong arguments.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "msgcompile.hpp"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: tvxmkmsg SOURCE [OUTPUT]\n";
    return 2;
  }
  const std::string source = argv[1];
  std::string output;
  if (argc == 3) {
    output = argv[2];
  } else {
    const size_t slash = source.rfind('/');
    const size_t dot = source.rfind('.');
    output =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? source.substr(0, dot) : source) +
        ".MSG";
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "tvxmkmsg: cannot read " << source << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string binary;
  tvx::msgfile::CompileError error;
  if (!tvx::msgfile::compile(text.str(), binary, error)) {
    std::cerr << "tvxmkmsg: " << source << ":" << error.line << ": " << error.text << "\n";
    return 1;
  }
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(binary.data(), static_cast<std::streamsize>(binary.size()));
    if (!out.flush()) {
      std::cerr << "tvxmkmsg: cannot write " << output << "\n";
      std::remove(temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << "tvxmkmsg: cannot write " << output << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
