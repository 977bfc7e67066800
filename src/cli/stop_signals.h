// SPDX-License-Identifier: GPL-3.0-or-later
// A run stopped by SIGINT, SIGTERM or SIGHUP, at any moment (in a factorisation too):
// the temporary files of the outputs not yet written are removed, those already written
// stay as they were, one line says so, and the run ends by the very signal, so that a
// shell sees 130, 143 or 129 as for any program stopped so.
#pragma once

// Before anything is written. A signal ignored when the run starts (nohup) stays ignored.
void HandleStopSignals();
