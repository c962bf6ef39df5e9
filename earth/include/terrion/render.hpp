// The globe renderer: the earth viewer's drawing thread, and the calls through which the
// other threads ask it for pictures and show them.
//
// The thread draws the globe for the current settings (terrion/settings.hpp) in a client
// window that the caller names: an orthographic view of the world map, lit flat, by a fixed
// 3-D light or by the sun, dithered onto the device palette, with grid dots, marks, labels
// and clocks (terrion/marks.hpp) merged over it from a separate overlay. It draws only when
// asked, decides from a snapshot of the settings which layers need drawing again, shows the
// globe in bands from the top down and gives up a pass as soon as a new request arrives.
//
// How a program drives it:
//   main thread     StartDrawingThread(); WaitForWorldMap() before making the window.
//   window creation open a window device context with a micro presentation space in pels on
//                   it (the "window PS"), load the settings, SetClientSize(), then
//                   SettingsReady(client, windowPs): the first pass may run from now on.
//                   Without a world map the thread now posts UM_NOMAP to the client and ends.
//   WM_PAINT        PaintClient(client).
//   WM_SIZE         SetClientSize(); RequestRedraw() when the picture should change.
//   UM_DRAWDONE     (a pass has ended with the whole picture drawn, whichever layers it
//                   needed) ClearDrawing(); schedule refreshes. Interrupted or failed passes
//                   post nothing; the next request's pass goes on from where they stood.
//   UM_DRAWERROR    ShowDrawError(client, mp1): the error box.
//   any thread      RequestRedraw() after every settings, marks or fonts change that needs a
//                   new picture; RedrawEverything() first to have every layer drawn again.
//
// Locks. Settings words are read at the snapshot; the view centre, the time zone, the marks
// and fonts lists and the client size are changed inside the process's critical section
// (terrion::CriticalSection), where the snapshot is taken. The window PS is shared with this
// thread: any other use of it outside PaintClient (for example making a test font) holds
// GraphicsMutex(). The renderer never holds both at once; a caller that needs both takes
// the graphics mutex first.
//
// Messages posted to the client: UM_DRAWDONE, UM_NOMAP, UM_DRAWERROR (terrion/messages.hpp).
#pragma once

#include <cstddef>

#include "tarvex/txthread.h"
#include "tarvex/vw.h"
#include "terrion/messages.hpp"
#include "tvxdefs.h"

namespace terrion {

// --- life of the thread -----------------------------------------------------------------

// Makes the thread's semaphores and the graphics mutex and starts the drawing thread, which
// unpacks the world map (the built-in one, or packed/size in the same form) and then waits
// for SettingsReady. One drawing thread per process: a second call fails with
// ERROR_ACCESS_DENIED. Returns NO_ERROR or the error of the step that failed.
APIRET StartDrawingThread(const BYTE *packed = nullptr, std::size_t size = 0);
// Waits until the thread has unpacked the map; true when it could be made.
bool WaitForWorldMap();
// Names the client window and the window PS (made on the window thread) and lets the first
// pass run. The first pass draws everything.
void SettingsReady(HWND client, HPS windowPs);
// Ends the thread after its current pass and frees its bitmaps, device contexts, memory and
// semaphores, so that StartDrawingThread starts afresh (tests; a program may simply end).
void StopDrawingThread();

TID DrawingThreadId();  // for priority changes (IDLEDRAW); 0 while no thread runs
HMTX GraphicsMutex();   // 0 while no thread runs

// --- requests (any thread) --------------------------------------------------------------

// Interrupts the pass in progress (after its current row), stops the refresh timer (through
// the stopper below), sets the drawing flag, raises the thread to the regular class +1 and
// wakes it. The pass it wakes takes a new snapshot of the settings and draws what changed;
// with IDLEDRAW on, the thread drops to the idle class +1 for the globe rows.
void RequestRedraw();
// The next pass draws every layer again as after a new size (REDRAW ALL).
void RedrawEverything();
// Called by RequestRedraw to stop the program's refresh timer (may be null).
void SetRefreshStopper(void (*stop)());
// Stores the client window's size inside the critical section.
void SetClientSize(LONG cx, LONG cy);
// The drawing flag: set by RequestRedraw, cleared by ClearDrawing (WAIT ... REDRAW polls it).
bool Drawing();
void ClearDrawing();

// --- window thread ----------------------------------------------------------------------

// Paints the client's invalid rectangle from the globe bitmap (background colour around
// the globe, or everywhere while there is no globe), under the graphics mutex.
void PaintClient(HWND client);
// UM_DRAWERROR: logs "Error drawing globe: ..." (DIAG) and shows the error box owned by
// the client; afterwards the next drawing error may be reported.
void ShowDrawError(HWND client, MPARAM mp1);

// --- drawing thread ---------------------------------------------------------------------

// Merges overlay rows top down to bottom (bitmap rows, 0 = bottom, top >= bottom) into the
// globe bitmap and shows them in the window; nothing when top < bottom.
void ShowRows(LONG top, LONG bottom);
// Formats an error (at most 300 characters). While an error box is up nothing happens;
// otherwise "=> <text>" goes to the diagnostic queue (DIAG) and UM_DRAWERROR to the client.
void ReportDrawError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// --- test seam --------------------------------------------------------------------------

// Called on the drawing thread after each globe row is stored, with the row's y (r at the
// top, -r at the bottom), before the thread looks at the abort flag. Null: none.
using RowHook = void (*)(LONG y, void *context);
void SetRowHook(RowHook hook, void *context);

}  // namespace terrion
