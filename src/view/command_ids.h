// SPDX-License-Identifier: GPL-3.0-or-later
// Command ids of the main menu and the accelerator table.
#pragma once
#include "platform/types.h"

constexpr UINT IDR_MAINFRAME = 128;

constexpr UINT ID_CALC_START = 32781;
constexpr UINT ID_CALC_RESET = 32783;
constexpr UINT ID_CALC_STOP = 32784;
constexpr UINT ID_MOUSE_DOT = 32794;
constexpr UINT ID_MOUSE_FILL = 32795;
constexpr UINT ID_EIGEN_3 = 32796;
constexpr UINT ID_EIGEN_5 = 32797;
constexpr UINT ID_EIGEN_10 = 32798;
constexpr UINT ID_VIEW_REDBLUE = 32800;
constexpr UINT ID_VIEW_GRAY = 32801;
constexpr UINT ID_FILE_LOAD_POTENTIAL = 32802;
constexpr UINT ID_FILE_SAVE_POTENTIAL = 32803;
constexpr UINT ID_FILE_SAVE_RESULTS = 32804;
constexpr UINT ID_GRID_30 = 32830;
constexpr UINT ID_GRID_31 = 32831;
constexpr UINT ID_GRID_50 = 32850;
constexpr UINT ID_GRID_51 = 32851;
constexpr UINT ID_GRID_70 = 32870;
constexpr UINT ID_GRID_71 = 32871;

// The commands that choose a side (30, 31, 50, 51, 70 or 71) and a number of states (3, 5
// or 10); any other side gives the largest, any other number ten.
constexpr UINT SideCommand(int nSide)
{
    switch (nSide) {
    case 30: return ID_GRID_30;
    case 31: return ID_GRID_31;
    case 50: return ID_GRID_50;
    case 51: return ID_GRID_51;
    case 70: return ID_GRID_70;
    default: return ID_GRID_71;
    }
}

constexpr UINT EigenCommand(int nEigen) { return nEigen == 3 ? ID_EIGEN_3 : nEigen == 5 ? ID_EIGEN_5 : ID_EIGEN_10; }

constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_NEXT_PANE = 57680;
constexpr UINT ID_PREV_PANE = 57681;
