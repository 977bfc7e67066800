// SPDX-License-Identifier: GPL-3.0-or-later
// The look the command line's charts share: their fonts, and value axes whose ticks fall
// on round numbers.
#pragma once
#include <QFont>
#include <QString>

#include <functional>
#include <string>

class QGraphicsScene;
class QPainter;
class QValueAxis;

QFont ChartFont(int pixels, bool bBold = false);

// A step of 1, 2 or 5 times a power of ten that cuts span into about `pieces`.
double NiceStep(double span, int pieces);

// From the tick at or below lo to the one at or above hi, labelled with the step's digits.
QValueAxis* ChartAxis(const QString& title, double lo, double hi, int pieces = 5, int titlePixels = 19,
                      int labelPixels = 17);


// The scene drawn on a white width x height picture, antialiased, then `over` painting on
// top of it (may be empty), encoded as PNG into png. False with the reason in why.
bool RenderScenePng(QGraphicsScene& scene, int width, int height, const std::function<void(QPainter&)>& over,
                    std::string& png, QString& why);
