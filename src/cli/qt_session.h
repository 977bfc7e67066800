// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt application a run draws with, without a display: text is rasterised by QtGui,
// which needs an application object, and the statistics' charts are graphics items of
// QtWidgets, which need its application.
#pragma once
#include <memory>

class QApplication;

class QtSession {
public:
    // Offscreen, and the C locale's decimal point for the lines the run prints (Qt's own
    // messages are caught before, see qt_messages.h).
    QtSession();
    ~QtSession();
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

private:
    std::unique_ptr<QApplication> m_app;
};
