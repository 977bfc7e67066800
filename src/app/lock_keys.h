// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard's lock states as the window system reports them, for the status bar.
#pragma once

enum class LockKey { Kana, Caps, Num, Scroll };

// True when the system reports the lock on; false when it is off or the system cannot tell.
bool IsLockOn(LockKey key);
