// Command line and usage text of the inventory program.
#include <cstring>
#include <string>
#include <string_view>

#include "inventory/codes.h"
#include "inventory/invscan.h"
#include "inventory/settings.h"
#include "tarvex/txcon.h"
#include "tarvex/txfile.h"

namespace inv {
namespace {

// The syntax diagram is kept readable here with box-drawing characters and written out in
// code page 850, the console's code page.
const char *const kDiagram[] = {
    ">>──INVSCAN2──┬─/all───────────────────────────────────┬──/c:──┬─f─┬──┬──────┬──>",
    "              └─/i:<dict-file>──┬───────────────────┬──┘       ├─s─┤  └─/v───┘",
    "                                └─/n:<new-dic-file>─┘          └─t─┘",
    "",
    ">──┬──────────────┬──┬────────────────┬──><",
    "   └─/r:<report>──┘  └─/l:<log-file>──┘",
};

// Each box character takes three bytes in UTF-8 and becomes one here, so the diagram's columns
// line up on the console: E2 94 80 turns into C4. Bytes that start no table entry are copied one
// at a time. Near the end of the text the comparison uses only what is left, so it cannot run past
// it.
std::string toCodePage850(std::string_view utf8) {
  static const struct {
    const char *utf8;
    char cp850;
  } kBox[] = {{"─", '\xC4'}, {"│", '\xB3'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'},
              {"├", '\xC3'}, {"┤", '\xB4'}, {"┬", '\xC2'}, {"┴", '\xC1'}, {"┼", '\xC5'}};
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    bool mapped = false;
    for (const auto &b : kBox) {
      size_t n = std::strlen(b.utf8);
      if (utf8.compare(i, n, b.utf8) == 0) {
        out += b.cp850;
        i += n;
        mapped = true;
        break;
      }
    }
    if (!mapped) out += utf8[i++];
  }
  return out;
}

const char *const kPageOne[] = {
    "      dict-file: the input file containing the info of the products\n",
    "                 that must be searched. It is mandatory if /all option\n",
    "                 is not used\n",
    "      report: the output file containing the report of the found products.\n",
    "              The default is standard output\n",
    "      new-dict-file: containing also the generated keys. The default is\n",
    "                     a file with the same name of input dict-file and .new\n",
    "                     as extension\n",
};

const char *const kPageTwo[] = {
    "      all: means that all the executables files must be searched\n",
    "      opts: 'f' for a comparison including the EXE file name\n",
    "            's' for a comparison including the EXE file size\n",
    "            't' for a comparison including the EXE file type\n",
    "            - any combination of these options is possible in the same time,\n",
    "            - at least one option must be specified, if /all option is not used.\n",
    "      v: verbose mode. The output file containing the report will contain\n",
    "         all the fields for each product.\n",
    "      l: write messages in <log-file> file (stdout is the default).\n",
    "\nThe parameters can be specified in any order.\n",
};

// Replaces an open stream of the settings by a new one.
void replace(FILE *&slot, FILE *f) {
  // The console's stream is not opened here and must stay open. Any other stream is closed, so
  // when an option is repeated the last file stays open and the earlier one is not leaked.
  if (slot && slot != TheConsole().out) std::fclose(slot);
  slot = f;
}

}  // namespace

// Prints the help in two parts with a wait for a key between them. It returns RC_USAGE, so the
// parser can end with its result directly.
int ShowUsage() {
  FILE *out = TheConsole().out;
  std::fputs("Usage:\n\n", out);
  for (const char *line : kDiagram) {
    std::fputs(toCodePage850(line).c_str(), out);
    std::fputc('\n', out);
  }
  std::fputs("\nWhere:\n", out);
  for (const char *line : kPageOne) std::fputs(line, out);
  std::fputs("--MORE--\n", out);
  // The prompt may still sit in the stream's buffer, so it is pushed out before the program blocks
  // for a key.
  std::fflush(out);
  if (TheConsole().waitKey)
    TheConsole().waitKey();
  else
    TxWaitKey(nullptr);
  std::fputs("\r", out);
  std::fputs("        \n", out);
  for (const char *line : kPageTwo) std::fputs(line, out);
  std::fflush(out);
  return RC_USAGE;
}

// Options are handled from left to right and files are opened as they are met, so an error further
// on can leave streams open in the settings. The caller therefore passes a failure to finish(),
// too. Checks that depend on several options wait until the loop is over, because the order is
// free.
int ParseOptions(int argc, char **argv) {
  RunSettings &s = Settings();
  if (argc < 2) return ShowUsage();
  s.log = nullptr;     // standard output until /L:
  s.report = nullptr;  // standard output until /R:

  for (int i = 1; i < argc; ++i) {
    char *arg = argv[i];
    // Changes argv in place: options may be typed in either case, and the file names after the
    // colon become upper case as well.
    UpperCase(arg);
    // The first colon ends the option, so a drive letter stays in the name: /R:C:\OUT\A.TXT gives
    // C:\OUT\A.TXT.
    const char *colon = std::strchr(arg, ':');
    const char *file = colon ? colon + 1 : "";
    if (std::strcmp(arg, "/M") == 0) {
      s.oneQueueEntry = true;
    } else if (std::strcmp(arg, "/ALL") == 0) {
      s.allFiles = true;
    } else if (std::strcmp(arg, "?") == 0) {
      return ShowUsage();
    } else if (std::strncmp(arg, "/R:", 3) == 0) {
      if (std::strlen(file) > REPORT_NAME_MAX) return ShowUsage();
      FILE *f = TxFopen(file, "w");
      if (!f) {
        Log("INVSCAN2: Error Opening Report File, %s\n", file);
        return RC_OPEN_FAILED;
      }
      replace(s.report, f);
      s.reportName = file;
      size_t cut = s.reportName.rfind('\\');
      s.reportDir = cut == std::string::npos ? std::string() : s.reportName.substr(0, cut + 1);
    } else if (std::strncmp(arg, "/I:", 3) == 0) {
      FILE *f = TxFopen(file, "r");
      if (!f) {
        Log("INVSCAN2: Error Opening Dictionary File, %s\n", file);
        return RC_OPEN_FAILED;
      }
      replace(s.dict, f);
      s.dictName = file;
      // Directory and extension are cut off, so C:\D\PROD.DIC gives PROD.new. The report's
      // directory is put in front after the loop, since /R: may follow /I:.
      std::string base = s.dictName;
      size_t slash = base.rfind('\\');
      if (slash != std::string::npos) base.erase(0, slash + 1);
      size_t dot = base.rfind('.');
      if (dot != std::string::npos) base.erase(dot);
      s.defaultNewDict = base + ".new";
    } else if (std::strncmp(arg, "/N:", 3) == 0) {
      FILE *f = TxFopen(file, "w");
      if (!f) {
        Log("INVSCAN2: Error Opening New Dictionary File, %s\n", file);
        return RC_OPEN_FAILED;
      }
      replace(s.newDict, f);
      s.newDictName = file;
    } else if (std::strncmp(arg, "/C:", 3) == 0) {
      // Letters add up, within one option and across repeated ones: /C:FS sets name and size. An
      // empty /C: sets nothing and is left to the check after the loop.
      for (const char *p = arg + 3; *p; ++p) {
        switch (*p) {
          case 'F': s.compareName = true; break;
          case 'S': s.compareSize = true; break;
          case 'T': s.compareType = true; break;
          default: return ShowUsage();
        }
      }
    } else if (std::strncmp(arg, "/E", 2) == 0) {
      s.dropMissing = true;
    } else if (std::strncmp(arg, "/L:", 3) == 0) {
      // Opened for appending, so messages of earlier runs are kept; the report and the new
      // dictionary are overwritten instead.
      FILE *f = TxFopen(file, "a");
      if (!f) {
        // Drops the log of an earlier /L: first, so that the message does not go there.
        replace(s.log, nullptr);
        Log("INVSCAN2: Error Opening Log File, %s\n", file);
        return RC_OPEN_FAILED;
      }
      replace(s.log, f);
      s.logName = file;
    } else if (std::strncmp(arg, "/V", 2) == 0) {
      // Just the first two characters are tested, so /VERBOSE has the same effect.
      s.verbose = true;
    } else {
      return ShowUsage();
    }
  }

  if (!s.compareName && !s.compareSize && !s.compareType && !s.allFiles) return ShowUsage();
  if (!s.dict && !s.allFiles) return ShowUsage();
  // A file named with /N: takes precedence over the default name, and with /ALL no default file is
  // created.
  if (s.newDict || s.allFiles) return RC_OK;

  std::string name = s.reportDir + s.defaultNewDict;
  if (name.size() > PATH_MAX_CHARS) return ShowUsage();
  s.newDict = TxFopen(name.c_str(), "w");
  if (!s.newDict) {
    Log("INVSCAN2: Error Openening File, %s\n", name.c_str());
    return RC_OPEN_FAILED;
  }
  s.newDictName = name;
  return RC_OK;
}

}  // namespace inv
