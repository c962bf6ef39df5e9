// The REXX macro host: MACRO runs a file through the interpreter with the viewer as its
// command environment "GLOBE", SAY and trace lines go to the diagnostic queue through the
// exit "GLSIO", and EXTRACT sets REXX variables from viewer values.
//
// Halting: the interpreter has no halt exit, so "GLHLT" is registered but stays out of the
// exit list; a halt request signals the command thread through the platform
// (tarvex/txrexx.h), which stops the innermost macro. When an inner macro comes back halted
// while the halt is in force, the enclosing one is halted before the host returns to it, so
// every running macro stops and only the outermost reports.
#define INCL_REXXSAA
#include <rexxsaa.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "rexxbridge.hpp"
#include "tarvex/txrexx.h"

namespace terrion::app {

namespace {

constexpr int kMaxDepth = 10;
constexpr std::size_t kMaxText = 200;

bool g_registered = false;
int g_depth = 0;
char g_userArea[8] = {};

// At most 200 characters of an interpreter string, NUL bytes as blanks.
std::string RxToText(const RXSTRING &s) {
  const std::size_t n = s.strptr ? (s.strlength < kMaxText ? s.strlength : kMaxText) : 0;
  std::string out(s.strptr ? s.strptr : "", n);
  for (char &c : out)
    if (c == '\0') c = ' ';
  return out;
}

APIRET APIENTRY SubcomHandler(PRXSTRING command, PUSHORT flags, PRXSTRING returnString) {
  *flags = 0;
  if (command->strlength > kMaxText) {
    rx::diagLine("Command string too long to handle");
    *flags = RXSUBCOM_FAILURE;
    return static_cast<APIRET>(-2);
  }
  const long rc = rx::doCommand(RxToText(*command).c_str());
  // The interpreter's buffer holds at least 256 bytes.
  std::strcpy(returnString->strptr, "0");
  returnString->strlength = 1;
  return static_cast<APIRET>(rc);
}

LONG APIENTRY SioExit(LONG function, LONG subfunction, PEXIT block) {
  if (function != RXSIO) return RXEXIT_RAISE_ERROR;
  if (subfunction != RXSIOSAY && subfunction != RXSIOTRC) return RXEXIT_NOT_HANDLED;
  const RXSTRING &line = reinterpret_cast<RXSIOSAY_PARM *>(block)->rxsio_string;
  if (line.strlength > kMaxText) return RXEXIT_RAISE_ERROR;
  rx::diagLine(RxToText(line).c_str());
  return RXEXIT_HANDLED;
}

// Registered for the macros' sake, never called by this interpreter (not in the exit list).
LONG APIENTRY HaltExit(LONG function, LONG subfunction, PEXIT block) {
  if (function != RXHLT) return RXEXIT_RAISE_ERROR;
  if (subfunction == RXHLTTST)
    reinterpret_cast<RXHLTTST_PARM *>(block)->rxhlt_flags.rxfhhalt = rx::macroHalted(g_depth) ? 1 : 0;
  return RXEXIT_HANDLED;
}

void Register() {
  char line[64];
  ULONG rc = RexxRegisterSubcomExe("GLOBE", SubcomHandler, reinterpret_cast<PUCHAR>(g_userArea));
  if (rc && rx::diagOn()) {
    std::snprintf(line, sizeof line, "RRSE failed, RC=%li", static_cast<long>(rc));
    rx::diagLine(line);
  }
  rc = RexxRegisterExitExe("GLSIO", SioExit, reinterpret_cast<PUCHAR>(g_userArea));
  if (rc && rx::diagOn()) {
    std::snprintf(line, sizeof line, "RREE failed, RC=%li", static_cast<long>(rc));
    rx::diagLine(line);
  }
  rc = RexxRegisterExitExe("GLHLT", HaltExit, reinterpret_cast<PUCHAR>(g_userArea));
  if (rc && rx::diagOn()) {
    std::snprintf(line, sizeof line, "RREE2 failed, RC=%li", static_cast<long>(rc));
    rx::diagLine(line);
  }
  g_registered = true;
}

}  // namespace

long RunMacro(const char *file, const char *arguments) {
  // Registrations hold per thread: every macro runs on the command thread.
  if (!g_registered) Register();
  if (g_depth >= kMaxDepth) return -2;
  if (g_depth == 0) rx::postMacroStart();
  ++g_depth;
  if (rx::diagOn()) {
    std::string line = std::string("Calling macro '") + file + "' with '" + arguments + "'...";
    rx::diagLine(line.c_str());
  }
  RXSTRING arg{std::strlen(arguments), const_cast<char *>(arguments)};
  RXSYSEXIT exits[] = {{const_cast<char *>("GLSIO"), RXSIO}, {const_cast<char *>("GLHLT"), RXHLT}, {nullptr, RXENDLST}};
  RXSTRING result{0, nullptr};
  short code = 0;
  const long rc = TxRexxStart(1, &arg, file, nullptr, "GLOBE", RXCOMMAND, exits, &code, &result);
  long out = 0;
  if (rc != 0) {
    const long n = rc < 0 ? -rc : rc;
    char text[600];
    if (n == 3) {
      std::snprintf(text, sizeof text, "Could not find the macro file '%s'\n", file);
      rx::report(text);
    } else if (n == 4) {
      if (g_depth == 1) {
        std::snprintf(text, sizeof text, "Macro '%s' halted\n", file);
        rx::report(text);
      } else if (rx::macroHalted(g_depth - 1)) {
        // The halt stopped only this macro: stop the one that called it as well.
        rx::haltSelf();
      }
    } else {
      std::snprintf(text, sizeof text, "Sorry, REXX error %li running macro '%s' with arguments '%s'", n, file,
                    arguments);
      rx::report(text);
    }
    out = n;
  } else if (result.strptr && result.strlength > 0) {
    out = code;
  }
  // The interpreter allocates the result string when the macro returns one; it is only
  // read for the return code and released here.
  if (result.strptr) RexxFreeMemory(result.strptr);
  if (--g_depth == 0) rx::postMacroEnd();
  return out;
}

long Extract(const char *textIn) {
  std::string text(textIn);
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) {
    rx::diagLine("No item given.  Try 'EXTRACT item [item]...'");
    return 2;
  }
  while (at != std::string::npos) {
    const std::size_t end = text.find(' ', at);
    std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? end : text.find_first_not_of(' ', end);
    for (char &c : item)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string value;
    if (!rx::queryItem(item, value)) return 1;
    SHVBLOCK block{};
    block.shvcode = RXSHV_SET;
    block.shvname.strptr = item.data();
    block.shvname.strlength = item.size();
    block.shvnamelen = item.size();
    block.shvvalue.strptr = value.data();
    block.shvvalue.strlength = value.size();
    block.shvvaluelen = value.size();
    const ULONG rc = RexxVariablePool(&block);
    if (rc != RXSHV_OK && rc != RXSHV_NEWV) {
      char line[80];
      std::snprintf(line, sizeof line, "%s: return code from RxVar was %i", "Terrion", static_cast<int>(rc));
      rx::diagLine(line);
      return static_cast<long>(rc);
    }
  }
  return 0;
}

}  // namespace terrion::app
