// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lock_keys.h"

#include <QGuiApplication>

#ifdef VELTRIM_HAVE_XKB
// Xlib last: its macros (None, Bool, Status, ...) must not meet Qt's headers.
#include <X11/XKBlib.h>
#endif

bool IsLockOn(LockKey key)
{
#ifdef VELTRIM_HAVE_XKB
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* pDisplay = pX11 ? pX11->display() : nullptr;
    if (!pDisplay)
        return false;
    // The indicator names of the X keyboard extension's standard keymaps.
    static Display* pAtomsFor = nullptr;
    static Atom atoms[4] = {};
    if (pAtomsFor != pDisplay) {
        const char* names[4] = {"Kana", "Caps Lock", "Num Lock", "Scroll Lock"};
        for (int i = 0; i < 4; ++i)
            atoms[i] = XInternAtom(pDisplay, names[i], False);
        pAtomsFor = pDisplay;
    }
    const Atom atom = atoms[static_cast<int>(key)];
    Bool bOn = False;
    if (atom == 0 || !XkbGetNamedIndicator(pDisplay, atom, nullptr, &bOn, nullptr, nullptr))
        return false; // this keymap has no such indicator
    return bOn != False;
#else
    (void)key;
    return false;
#endif
}
