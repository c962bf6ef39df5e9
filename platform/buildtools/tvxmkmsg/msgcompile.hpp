// The message compiler: a readable message source to the bytes of a binary message file.
//
// Source (lines end with LF or CR LF):
//   ; a comment line (a ';' in the first column, anywhere in the file)
//   KLU                             the component prefix: the first line that is not a
//                                   comment or blank; three letters or digits
//   KLU0012E: The file %1 is missing.
//   KLU0013I: A message of two lines,
//   the second line.
//   KLU0014P: Continue (Y/N)? %0
// A message starts at a line "<prefix><4 digits><type>:" with type E, W, I, H or P; a
// blank after the colon is not part of the text. Every following line up to the next
// message belongs to it; blank lines at its end are dropped. Lines are stored with CR LF;
// a message whose text ends in %0 gets no final line end (the %0 goes).
#pragma once

#include <string>
#include <string_view>

namespace tvx::msgfile {

struct CompileError {
  int line = 0;  // 1-based; 0 for the file as a whole
  std::string text;
};

// Compiles a source; false with the first error.
bool compile(std::string_view source, std::string &binary, CompileError &error);

}  // namespace tvx::msgfile
