// Placeholder: text drawing comes with the display work.
#include "platform/dc.h"

BOOL CDC::TextOut(int, int, const char*, int) { return TRUE; }
