// SPDX-License-Identifier: GPL-3.0-or-later
// The look the command line's charts share: their fonts, and value axes whose ticks fall
// on round numbers.
#pragma once
#include <QFont>
#include <QString>

class QValueAxis;

QFont ChartFont(int pixels, bool bBold = false);

// A step of 1, 2 or 5 times a power of ten that cuts span into about `pieces`.
double NiceStep(double span, int pieces);

// From the tick at or below lo to the one at or above hi, labelled with the step's digits.
QValueAxis* ChartAxis(const QString& title, double lo, double hi, int pieces = 5, int titlePixels = 19,
                      int labelPixels = 17);
