// Placeholder: the unscaled DIB copy comes with the display work.
#include "platform/dc.h"

int CDC::StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BITMAPINFOHEADER*, UINT, DWORD)
{
    return 0;
}
