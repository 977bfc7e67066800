// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon, drawn here: a small lattice carrying a standing wave, red where
// it is positive and blue where it is negative, as the result panels colour it.
#pragma once
#include <QIcon>
#include <QImage>

// One picture of the icon at size x size pixels (16, 32 and 48 are the sizes it ships in).
QImage AppIconImage(int nSize);
// The icon with its 16, 32 and 48 pixel images.
QIcon AppIcon();
