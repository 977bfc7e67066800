// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/resources.h"

#include <algorithm>
#include <array>

namespace {

// Supplies the frame's menus, shortcuts, prompts and status panes from constant tables, which the
// accessors at the end hand out as views without copying. The tables refer to each other only
// through command ids: a menu item has a label here, and its prompt is looked up separately in the
// string table by the same id. Labels are UTF-8 and are decoded when the frame builds its widgets,
// and items appear in array order.
constexpr MenuItemResource kFileItems[] = {
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"},
    {ID_FILE_LOAD_POTENTIAL, "ポテンシャルの読み込み"},
    {ID_FILE_SAVE_POTENTIAL, "ポテンシャルの保存"},
    {ID_FILE_SAVE_RESULTS, "結果の保存"},
};
// No entry records which choice is current; the check mark comes from the command's update handler
// when the frame refreshes the popup.
constexpr MenuItemResource kGridItems[] = {
    {ID_GRID_30, "30"}, {ID_GRID_31, "31"}, {ID_GRID_50, "50"},
    {ID_GRID_51, "51"}, {ID_GRID_70, "70"}, {ID_GRID_71, "71"},
};
constexpr MenuItemResource kEigenItems[] = {
    {ID_EIGEN_3, "3"}, {ID_EIGEN_5, "5"}, {ID_EIGEN_10, "10"},
};
constexpr MenuItemResource kMouseItems[] = {
    {ID_MOUSE_DOT, "ドット"},
    {ID_MOUSE_FILL, "塗りつぶし"},
};
constexpr MenuItemResource kViewItems[] = {
    {ID_VIEW_REDBLUE, "赤と青"},
    {ID_VIEW_GRAY, "灰色"},
};
constexpr MenuItemResource kCalcItems[] = {
    {ID_CALC_START, "開始(&G)"},
    {ID_CALC_RESET, "再設定(&I)"},
    {ID_CALC_STOP, "終了(&S)"},
};
constexpr MenuItemResource kHelpItems[] = {
    {ID_APP_ABOUT, "Plovix のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
};

// Each popup holds a span over one of the arrays above, so those arrays need static storage. The
// size is explicit: a count larger than the rows given would add popups with a null title and no
// items.
const std::array<MenuPopupResource, 7> kMainMenu = {{
    {"ﾌｧｲﾙ(&F)", kFileItems},
    {"格子の１辺", kGridItems},
    {"固有値の数", kEigenItems},
    {"マウス", kMouseItems},
    {"表示", kViewItems},
    {"計算(&C)", kCalcItems},
    {"ﾍﾙﾌﾟ(&H)", kHelpItems},
}};

// An id may appear under several keys, and each row becomes its own action: Ctrl+C and Ctrl+Insert
// both send ID_EDIT_COPY.
const std::array<AcceleratorResource, 10> kAccelerators = {{
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
}};

// Text before a newline is the message pane's prompt. Items without a row, such as
// ID_FILE_LOAD_POTENTIAL, leave that pane blank while highlighted.
constexpr StringResource kStrings[] = {
    {IDR_MAINFRAME, "Veltrim"},
    {ID_FILE_SAVE_POTENTIAL, "格子の壁を24bit BMPﾌｧｲﾙに保存\nﾎﾟﾃﾝｼｬﾙの保存"},
    {ID_FILE_SAVE_RESULTS, "固有関数とｴﾈﾙｷﾞｰの画像をPNGﾌｧｲﾙに保存\n結果の保存"},
    {AFX_IDS_APP_TITLE, "Veltrim"},
    {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},
    {57632, "選択範囲を消去\n消去"},
    {57633, "すべて消去\nすべて消去"},
    {ID_EDIT_COPY, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟｰ"},
    {ID_EDIT_CUT, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\n切り取り"},
    {57636, "指定した文字列の検索\n検索"},
    {ID_EDIT_PASTE, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け\n貼り付け"},
    {57640, "直前に行った動作を繰り返す\n繰り返し"},
    {57641, "指定した文字列を他の文字列で置換\n置換"},
    {57642, "ﾌｧｲﾙ内のすべてを選択\nすべて選択"},
    {ID_EDIT_UNDO, "直前に行った動作を元に戻す\n元に戻す"},
    {57644, "直前に行った動作を繰り返す\n繰り返す"},
    {57653, "作業中のｳｨﾝﾄﾞｳを分割\n分割"},
    {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
    {ID_NEXT_PANE, "次のｳｨﾝﾄﾞｳに切り替える\n次のﾍﾟｲﾝ"},
    {ID_PREV_PANE, "前のｳｨﾝﾄﾞｳに切り替える\n前のﾍﾟｲﾝ"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "上書"},
    {ID_INDICATOR_REC, "記録"},
    {ID_INDICATOR_KANA, "ｶﾅ"},
    {59393, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
    {61184, "ｳｨﾝﾄﾞｳのｻｲｽﾞを変更"},
    {61185, "ｳｨﾝﾄﾞｳの位置を変更"},
    {61186, "ｳｨﾝﾄﾞｳを最小化する"},
    {61187, "ｳｨﾝﾄﾞｳを最大化する"},
    {61188, "次のｳｨﾝﾄﾞｳに切り替える"},
    {61189, "前のｳｨﾝﾄﾞｳに切り替える"},
    {61190, "作業中のｳｨﾝﾄﾞｳを閉じ、変更したﾌｧｲﾙの保存を指示"},
    {61202, "ｳｨﾝﾄﾞｳを通常のｻｲｽﾞに戻す"},
    {61203, "ｱﾌﾟﾘｹｰｼｮﾝの切り替え"},
};

// The first entry stands for the message pane, and the frame builds lock panes from index 1. The
// other four must keep the order Kana, Caps, Num, Scroll, because the frame pairs them by position
// with its lock keys and has room for exactly four.
constexpr UINT kIndicators[] = {
    ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL,
};

// The version texts are separate from VERSION_NUMBERS in the header, so both need changing
// together.
constexpr VersionResource kVersion[] = {
    {"CompanyName", "Veltrim project"},
    {"FileDescription", "Veltrim MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Veltrim"},
    {"LegalCopyright", "Copyright (C) 2026 Veltrim project"},
    {"OriginalFilename", "Veltrim.EXE"},
    {"ProductName", "Veltrim project Veltrim"},
    {"ProductVersion", "1, 0, 0, 1"},
    {"Comments", ""},
    {"LegalTrademarks", ""},
    {"PrivateBuild", ""},
    {"SpecialBuild", ""},
};

} // namespace

std::span<const MenuPopupResource> MainMenu() { return kMainMenu; }
std::span<const AcceleratorResource> MainAccelerators() { return kAccelerators; }
std::span<const StringResource> StringTable() { return kStrings; }
std::span<const UINT> StatusIndicators() { return kIndicators; }
std::span<const VersionResource> VersionStrings() { return kVersion; }

bool LoadString(UINT nID, std::string& text)
{
    // A linear search, so the result doesn't depend on the table's sorting; with duplicate ids the
    // first row would win.
    const auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                                 [nID](const StringResource& s) { return s.nID == nID; });
    // On failure the caller's string keeps its previous content.
    if (it == std::end(kStrings))
        return false;
    text = it->text;
    return true;
}

std::string MenuPrompt(UINT nID)
{
    std::string text;
    if (!LoadString(nID, text))
        return {};
    // Without a newline, find returns npos and substr keeps the whole text, as for id 61184.
    // Cutting at this byte can't split a character, since UTF-8 never uses it inside a multibyte
    // sequence.
    return text.substr(0, text.find('\n'));
}
