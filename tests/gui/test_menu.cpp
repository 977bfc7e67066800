// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu: its structure, the enabling and checks in each of the three states, the
// prompts in the status bar, and the accelerators that do nothing.
#include <QAction>
#include <QLabel>
#include <vector>

#include "app/resources.h"
#include "gui_fixture.h"

namespace {

struct Row {
    int nPopup;
    const char* popup;
    UINT nID;
    const char* text;
};

// Menu 128 as the program must show it, item by item in order.
const Row kMenu[] = {
    {0, "ﾌｧｲﾙ(&F)", 57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"},
    {0, "ﾌｧｲﾙ(&F)", 32802, "ポテンシャルの読み込み"},
    {0, "ﾌｧｲﾙ(&F)", 32803, "ポテンシャルの保存"},
    {0, "ﾌｧｲﾙ(&F)", 32804, "結果の保存"},
    {1, "格子の１辺", 32830, "30"},
    {1, "格子の１辺", 32831, "31"},
    {1, "格子の１辺", 32850, "50"},
    {1, "格子の１辺", 32851, "51"},
    {1, "格子の１辺", 32870, "70"},
    {1, "格子の１辺", 32871, "71"},
    {2, "固有値の数", 32796, "3"},
    {2, "固有値の数", 32797, "5"},
    {2, "固有値の数", 32798, "10"},
    {3, "マウス", 32794, "ドット"},
    {3, "マウス", 32795, "塗りつぶし"},
    {4, "表示", 32800, "赤と青"},
    {4, "表示", 32801, "灰色"},
    {5, "計算(&C)", 32781, "開始(&G)"},
    {5, "計算(&C)", 32783, "再設定(&I)"},
    {5, "計算(&C)", 32784, "終了(&S)"},
    {6, "ﾍﾙﾌﾟ(&H)", 57664, "Plovix のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
};

UINT IdOf(const QAction* pAction) { return pAction->property("veltrimCommandId").toUInt(); }

// What one item shows: enabled, and checked (a check mark only where one is set).
struct Look {
    bool bEnabled;
    bool bChecked;
};

// Opens every popup for real (so the update handlers run as for a user) and reads each item.
std::vector<Look> ReadMenu(CMainFrame& frame)
{
    std::vector<Look> looks;
    for (QAction* pTop : frame.menuBar()->actions()) {
        QMenu* pMenu = pTop->menu();
        pMenu->popup(QPoint(0, 0));
        for (QAction* pAction : pMenu->actions())
            looks.push_back({pAction->isEnabled(), pAction->isCheckable() && pAction->isChecked()});
        pMenu->hide();
    }
    return looks;
}

} // namespace

using MenuTest = FrameTest;

TEST_F(MenuTest, StructureMatchesTheTable)
{
    const QList<QAction*> tops = Frame().menuBar()->actions();
    ASSERT_EQ(tops.size(), 7);
    std::size_t row = 0;
    for (int p = 0; p < tops.size(); ++p) {
        QMenu* pMenu = tops[p]->menu();
        ASSERT_NE(pMenu, nullptr);
        for (QAction* pAction : pMenu->actions()) {
            ASSERT_LT(row, std::size(kMenu)) << "extra item " << pAction->text().toStdString();
            const Row& expect = kMenu[row++];
            EXPECT_EQ(expect.nPopup, p);
            EXPECT_EQ(tops[p]->text().toStdString(), expect.popup);
            EXPECT_EQ(pMenu->title().toStdString(), expect.popup);
            EXPECT_EQ(pAction->text().toStdString(), expect.text);
            EXPECT_EQ(IdOf(pAction), expect.nID);
            EXPECT_FALSE(pAction->isSeparator());
        }
    }
    EXPECT_EQ(row, std::size(kMenu));
}

TEST_F(MenuTest, EnablingAndChecksInTheThreeStates)
{
    // One letter per row of kMenu: '-' disabled, 'e' enabled, 'E' enabled and checked,
    // 'c' disabled and checked.
    const char* const editing = "eee-" "Eeeeee" "eEe" "Ee" "Ee" "e--" "e";
    const char* const computing = "e--e" "c-----" "-c-" "c-" "Ee" "--e" "e";
    const char* const finishedGray = "e--e" "c-----" "-c-" "c-" "eE" "-e-" "e";

    auto expectLook = [](const std::vector<Look>& looks, const char* look, const char* state) {
        ASSERT_EQ(looks.size(), std::size(kMenu));
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const char c = look[i];
            EXPECT_EQ(looks[i].bEnabled, c == 'e' || c == 'E') << state << ": " << kMenu[i].text;
            EXPECT_EQ(looks[i].bChecked, c == 'E' || c == 'c') << state << ": " << kMenu[i].text;
        }
    };

    expectLook(ReadMenu(Frame()), editing, "editing");

    std::vector<Look> duringRun;
    int nColorDuringRun = -1;
    PumpScript script(Host(), View(), [&](int n) {
        if (n == 0) {
            duringRun = ReadMenu(Frame());
            // Guards, not only looks: the side is frozen, the colour mode is not.
            Frame().DoCommand(ID_GRID_50);
            Frame().DoCommand(ID_VIEW_GRAY);
            nColorDuringRun = View().m_nColorMode;
            Frame().DoCommand(ID_CALC_STOP);
        }
    });
    Frame().DoCommand(ID_CALC_START);
    ASSERT_FALSE(script.HitLimit());
    expectLook(duringRun, computing, "computing");
    EXPECT_EQ(View().m_nSide, 30);
    EXPECT_EQ(nColorDuringRun, 1);

    expectLook(ReadMenu(Frame()), finishedGray, "finished");

    Frame().DoCommand(ID_CALC_RESET);
    Frame().DoCommand(ID_VIEW_REDBLUE);
    expectLook(ReadMenu(Frame()), editing, "editing again");
}

TEST_F(MenuTest, HighlightedItemShowsItsPromptAndIdleTextAfterwards)
{
    QLabel* pPane = Frame().MessagePane();
    EXPECT_EQ(pPane->text().toStdString(), "ﾚﾃﾞｨ");

    QMenu* pFile = OpenPopup(Frame(), 0);
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pPane->text().toStdString(), "") << "a popup is open, no item highlighted";
    pFile->setActiveAction(pFile->actions().at(0));
    EXPECT_EQ(pPane->text().toStdString(), "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示");
    pFile->setActiveAction(pFile->actions().at(1));
    EXPECT_EQ(pPane->text().toStdString(), "") << "the program's own commands have no prompt";
    // Except the saves, which say what they write.
    pFile->setActiveAction(pFile->actions().at(2));
    EXPECT_EQ(pPane->text().toStdString(), "格子の壁を24bit BMPﾌｧｲﾙに保存");

    QMenu* pHelp = OpenPopup(Frame(), 6);
    ASSERT_NE(pHelp, nullptr);
    pHelp->setActiveAction(pHelp->actions().at(0));
    EXPECT_EQ(pPane->text().toStdString(), "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示");

    QTest::keyClick(pHelp, Qt::Key_Escape);
    QTest::keyClick(Frame().menuBar(), Qt::Key_Escape);
    pHelp->hide();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_COMPARE(pPane->text(), QStringLiteral("ﾚﾃﾞｨ"));
}

// The result picture's save, offered once there are panels, has its prompt too.
TEST_F(MenuTest, TheResultSaveShowsItsPromptOnceThereAreResults)
{
    PumpScript script(Host(), View(), [&](int n) {
        if (n == 0)
            Frame().DoCommand(ID_CALC_STOP);
    });
    Frame().DoCommand(ID_CALC_START);
    ASSERT_FALSE(script.HitLimit());
    QMenu* pFile = OpenPopup(Frame(), 0);
    ASSERT_NE(pFile, nullptr);
    QAction* pSave = pFile->actions().at(3);
    ASSERT_TRUE(pSave->isEnabled());
    pFile->setActiveAction(pSave);
    EXPECT_EQ(Frame().MessagePane()->text().toStdString(), "固有関数とｴﾈﾙｷﾞｰの画像をPNGﾌｧｲﾙに保存");
    pFile->hide();
}

TEST_F(MenuTest, AcceleratorsAreBoundToTheirIdsAndDoNothing)
{
    std::vector<std::pair<QKeySequence, UINT>> bound;
    for (QAction* pAction : Frame().actions())
        if (!pAction->shortcut().isEmpty())
            bound.emplace_back(pAction->shortcut(), IdOf(pAction));
    const std::pair<QKeySequence, UINT> expected[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), 57634},      {QKeySequence(Qt::CTRL | Qt::Key_V), 57637},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), 57643}, {QKeySequence(Qt::SHIFT | Qt::Key_Delete), 57635},
        {QKeySequence(Qt::Key_F6), 57680},                {QKeySequence(Qt::SHIFT | Qt::Key_F6), 57681},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), 57634}, {QKeySequence(Qt::SHIFT | Qt::Key_Insert), 57637},
        {QKeySequence(Qt::CTRL | Qt::Key_X), 57635},      {QKeySequence(Qt::CTRL | Qt::Key_Z), 57643},
    };
    ASSERT_EQ(bound.size(), std::size(expected));
    for (std::size_t i = 0; i < bound.size(); ++i) {
        EXPECT_EQ(bound[i].first, expected[i].first) << i;
        EXPECT_EQ(bound[i].second, expected[i].second) << i;
        // No one handles these ids: the frame reports the command as unhandled.
        EXPECT_FALSE(Frame().DoCommand(bound[i].second));
    }

    View().m_cell[3][4] = CELL_WALL;
    Frame().activateWindow();
    for (const auto& [keys, id] : expected)
        QTest::keySequence(&Host(), keys);
    QCoreApplication::processEvents();
    EXPECT_EQ(View().m_nState, STATE_EDITING);
    EXPECT_EQ(View().m_cell[3][4], CELL_WALL);
    EXPECT_EQ(View().m_nSide, 30);
    EXPECT_TRUE(Frame().isVisible());
}

// A popup that is open while the computation ends shows the new state at once: the stop
// chosen from the 計算 menu, which is opened again before the pass ends.
TEST_F(MenuTest, AnOpenPopupFollowsTheStateWhenTheRunEnds)
{
    constexpr int kCalc = 5;
    auto item = [](QMenu* pMenu, UINT nID) {
        for (QAction* pAction : pMenu->actions())
            if (IdOf(pAction) == nID)
                return pAction;
        return static_cast<QAction*>(nullptr);
    };
    QMenu* pOpen = nullptr;
    bool bStopEnabledWhileComputing = false;
    PumpScript script(Host(), View(), [&](int n) {
        if (n == 1) {
            QMenu* pCalc = OpenPopup(Frame(), kCalc);
            ASSERT_NE(pCalc, nullptr);
            ClickItem(pCalc, item(pCalc, ID_CALC_STOP));
            pOpen = OpenPopup(Frame(), kCalc);
            ASSERT_NE(pOpen, nullptr);
            bStopEnabledWhileComputing = item(pOpen, ID_CALC_STOP)->isEnabled();
        }
    });
    QMenu* pCalc = OpenPopup(Frame(), kCalc);
    ASSERT_NE(pCalc, nullptr);
    ClickItem(pCalc, item(pCalc, ID_CALC_START)); // returns when the run has ended
    ASSERT_FALSE(script.HitLimit());
    ASSERT_EQ(View().m_nState, STATE_FINISHED);
    ASSERT_NE(pOpen, nullptr);
    EXPECT_TRUE(bStopEnabledWhileComputing);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pOpen->isVisible()) << "the popup opened during the run is still open";
    EXPECT_FALSE(item(pOpen, ID_CALC_START)->isEnabled());
    EXPECT_TRUE(item(pOpen, ID_CALC_RESET)->isEnabled());
    EXPECT_FALSE(item(pOpen, ID_CALC_STOP)->isEnabled());
    pOpen->hide();
}
