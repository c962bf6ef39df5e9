// A library whose only content is its resources (bound by tvxrc).
extern "C" int vwrestestMarker(void) { return 1; }
