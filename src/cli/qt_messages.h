// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of Qt and of the libraries it reads pictures with (libpng's warnings, say,
// about a damaged chunk of a picture that is still read) kept off standard error, where
// every line is the program's own: warnings and notes are dropped, for what they say is
// of the library's making and the run tells in its own words whatever fails; an error
// of Qt's own becomes one line of the program's.
#pragma once

// Before Qt is used at all.
void CatchQtMessages();
