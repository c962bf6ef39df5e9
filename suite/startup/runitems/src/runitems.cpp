// The command-line opener (see startup/runitems.h).
#include "startup/runitems.h"

#include <cstring>
#include <string>

#include "startup/launchsetup.h"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"

namespace startup {
namespace {

namespace launch = startup::launch;

constexpr int kMaxArguments = 5;  // the object and at most four options

const char kSyntax[] =
    "Syntax:  %s <folderpath | objectid | objecttitle> [options]\n"
    "%s will open the given folder or object (or all objects that match the\n"
    "   title).\n"
    "Options:\n"
    "   /contents:  Open all objects in the folder(s).\n"
    "   /tcpip:     Open objects with tcpip association only after tcpip is active.\n"
    "   /timeout=x: Timeout in seconds when /tcpip is specified.\n"
    "   /settings:  Open the objects settings notebooks.\n";
const char kCannotCreate[] =
    "Couldn't create a Deskora object.\n"
    "Make sure the OBLAUNCH.dll is in the libpath.\n";

// The program's name as the user called it, without its directory.
std::string programName(const char *argv0) {
  std::string name = argv0 ? argv0 : "";
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? "runitems" : name;
}

void upperInPlace(char *s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

// The value as the shell's setup scan gives it back: ";" and "^" escaped.
std::string escaped(const char *value) {
  std::string out(VwEscapeSetupValue(value, nullptr, 0), '\0');
  VwEscapeSetupValue(value, out.data(), static_cast<ULONG>(out.size()));
  out.resize(out.empty() ? 0 : out.size() - 1);
  return out;
}

// The server object, made when the shell has none; the class is registered when the shell
// does not know it yet.
HOBJECT serverObject() {
  if (HOBJECT h = VwQueryObject(launch::kServerId)) return h;
  auto create = [] {
    return VwCreateObject(launch::kClassName, launch::kServerTitle, launch::kServerSetup, launch::kServerLocation,
                          CO_REPLACEIFEXISTS);
  };
  HOBJECT h = create();
  if (!h) {
    VwRegisterObjectClass(launch::kClassName, launch::kModuleName);
    h = create();
  }
  return h;
}

const char *yesNo(bool on) { return on ? launch::kYes : launch::kNo; }

}  // namespace

int RunItems(int argc, char **argv, FILE *out) {
  FILE *f = out ? out : stdout;
  if (argc < 2 || argc > kMaxArguments + 1 || !argv[1] || std::strcmp(argv[1], "?") == 0 ||
      std::strcmp(argv[1], "/?") == 0) {
    std::string name = programName(argc > 0 ? argv[0] : nullptr);
    int n = std::fprintf(f, kSyntax, name.c_str(), name.c_str());
    std::fflush(f);
    return n;
  }

  LONG timeout = launch::kDefaultTimeout;
  bool contents = false, tcpip = false, settings = false;
  for (int i = argc - 1; i >= 2; --i) {
    char *a = argv[i];
    upperInPlace(a);
    if (std::strcmp(a, "/CONTENTS") == 0)
      contents = true;
    else if (std::strcmp(a, "/TCPIP") == 0)
      tcpip = true;
    else if (std::strcmp(a, "/SETTINGS") == 0)
      settings = true;
    else if (std::strncmp(a, "/TIMEOUT=", 9) == 0)
      timeout = launch::decimalValue(a + 9);
    else
      std::fprintf(f, "Invalid parameter '%s'\n", a);
  }

  // The object's name is one value, whatever it holds; the whole string must fit in
  // kSetupSize bytes, or nothing is sent.
  std::string object = escaped(argv[1]);
  char setup[launch::kSetupSize];
  int length = std::snprintf(setup, sizeof setup, "%s=%s;%s=%s;%s=%s;%s=%s;%s=%d;", launch::kOpenObject, object.c_str(),
                             launch::kOpenContents, yesNo(contents), launch::kWaitForTcpip, yesNo(tcpip),
                             launch::kOpenSettings, yesNo(settings), launch::kTimeout, static_cast<int>(timeout));
  if (length < 0) return 0;
  if (static_cast<size_t>(length) >= sizeof setup) {
    // Told in the user's terms: the name as typed, and the room the options given leave
    // for it (a ; or ^ in the name takes two places there).
    size_t rest = static_cast<size_t>(length) - object.size(), typed = std::strlen(argv[1]);
    int n = std::fprintf(f, "Object name too long: %zu characters%s, at most %zu fit with the options given.\n", typed,
                         object.size() > typed ? " (each ; or ^ counts as two)" : "", sizeof setup - 1 - rest);
    std::fflush(f);
    return n;
  }

  HOBJECT server = serverObject();
  if (!server) {
    int n = std::fprintf(f, "%s", kCannotCreate);
    std::fflush(f);
    return n;
  }
  std::fflush(f);
  return VwSetObjectData(server, setup) ? 1 : 0;
}

}  // namespace startup
