/*
 * Passes the macro host's requests on to the viewer in plain types. Commands, reports and queries
 * are direct calls, while macro start and end are posted to the client window. An unknown query
 * item is reported here, so the host only has to stop.
 */
#include "rexxbridge.hpp"

#include "app.hpp"
#include "tarvex/txrexx.h"
#include "terrion/diag.hpp"
#include "terrion/items.hpp"
#include "terrion/marks.hpp"
#include "terrion/messages.hpp"
#include "terrion/settings.hpp"

namespace terrion::app::rx {

long doCommand(const char *text) { return DoCommand(text); }
void diagLine(const char *text) { DiagPrint("%s\n", text); }
bool diagOn() { return CurrentSettings().diag; }
void report(const char *text) { ReportResult("%s", text); }
void postMacroStart() { VwPostMsg(TheApp().client, UM_MACROSTART, nullptr, nullptr); }
void postMacroEnd() { VwPostMsg(TheApp().client, UM_MACROEND, nullptr, nullptr); }
// The range check comes first, so a depth such as 0 never indexes the array.
bool macroHalted(int depth) { return depth >= 1 && depth <= kMaxMacroDepth && TheApp().macroHalt[depth]; }

bool queryItem(const std::string &item, std::string &value) {
  ItemContext c;
  c.marks = MarkCount();
  c.clockMarks = ClockMarkCount();
  c.fonts = FontCount();
  c.active = TheApp().active;
  if (const LONG id = CurrentSettings().currentFont) {
    if (auto f = FontById(id)) c.fontName = f->name;
  }
  auto v = QueryItem(item, c);
  if (!v) {
    ReportResult("'%s' is an unknown item for QUERY", item.c_str());
    return false;
  }
  value = *v;
  return true;
}

void haltSelf() { TxRexxHalt(TxQueryThreadId()); }

}  // namespace terrion::app::rx
