// SPDX-License-Identifier: GPL-3.0-or-later
// The program's resources as data: menu 128, its accelerator table, the string table, the
// status bar's indicators and the version strings.
#pragma once
#include <QKeySequence>
#include <span>
#include <string>

#include "app/resource_ids.h"

struct MenuItemResource {
    UINT nID;
    const char* text;
};

struct MenuPopupResource {
    const char* text;
    std::span<const MenuItemResource> items;
};

struct AcceleratorResource {
    QKeyCombination keys;
    UINT nID;
};

struct StringResource {
    UINT nID;
    const char* text;
};

struct VersionResource {
    const char* key;
    const char* value;
};

// Menu 128: seven popups, in order.
std::span<const MenuPopupResource> MainMenu();
// Accelerator table 128: ten entries, in order.
std::span<const AcceleratorResource> MainAccelerators();
// The string table, by ascending id.
std::span<const StringResource> StringTable();
// The status bar's panes, in order: the message pane and the four lock indicators.
std::span<const UINT> StatusIndicators();
// The version block's strings; the numeric version is 1.0.0.1.
std::span<const VersionResource> VersionStrings();
inline constexpr int VERSION_NUMBERS[4] = {1, 0, 0, 1};

// The text of a string-table entry; false when there is none.
bool LoadString(UINT nID, std::string& text);
// What the message pane shows while the item with this id is highlighted: the part of its
// string before "\n", or nothing when the id has no entry.
std::string MenuPrompt(UINT nID);
