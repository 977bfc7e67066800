// SPDX-License-Identifier: GPL-3.0-or-later
// Ids of the application's resources and of the standard commands, indicators and texts
// it uses, beside the view's command ids.
#pragma once
#include "platform/types.h"
#include "view/command_ids.h"

constexpr UINT IDD_ABOUTBOX = 133;

constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_INDICATOR_EXT = 59136;
constexpr UINT ID_INDICATOR_CAPS = 59137;
constexpr UINT ID_INDICATOR_NUM = 59138;
constexpr UINT ID_INDICATOR_SCRL = 59139;
constexpr UINT ID_INDICATOR_OVR = 59140;
constexpr UINT ID_INDICATOR_REC = 59141;
constexpr UINT ID_INDICATOR_KANA = 59142;

constexpr UINT AFX_IDS_APP_TITLE = 57344;
constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;
