// SPDX-License-Identifier: GPL-3.0-or-later
// The view's settings, its three states and every menu command with its guard.
#include <gtest/gtest.h>

#include <memory>

#include "platform/headless_host.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

namespace {

// Checks CLatticeView's commands against one table that gives, for each id, the states that enable
// it, the setting it writes and whether it repaints. The tests put the view into a state by
// writing its fields directly, then either query a command through OnCmdMsg with a CCmdUI or run
// it through DoCommand. EnabledIn turns a table rule into the expected answer, and OtherValue
// supplies a starting value that differs from the one the command sets. Repaints are counted
// through the host.
enum class Rule { Editing, Finished, Computing, Always };

struct Command {
    UINT id;
    Rule enabled;
    int CLatticeView::*field; // the setting it writes and checks, or null
    int value;
    bool repaints;
};

// Rows with a setting are run in SettingsChangeOnlyWhenEnabledAndRepaintAsListed; reset and stop,
// which act on the state and the stop flag, are run in ResetAndStop.
const Command kCommands[] = {
    {ID_CALC_START, Rule::Editing, nullptr, 0, false},
    {ID_CALC_RESET, Rule::Finished, nullptr, 0, true},
    {ID_CALC_STOP, Rule::Computing, nullptr, 0, false},
    {ID_FILE_LOAD_POTENTIAL, Rule::Editing, nullptr, 0, false},
    {ID_MOUSE_DOT, Rule::Editing, &CLatticeView::m_nMouseMode, 0, false},
    {ID_MOUSE_FILL, Rule::Editing, &CLatticeView::m_nMouseMode, 1, false},
    {ID_EIGEN_3, Rule::Editing, &CLatticeView::m_nEigen, 3, false},
    {ID_EIGEN_5, Rule::Editing, &CLatticeView::m_nEigen, 5, false},
    {ID_EIGEN_10, Rule::Editing, &CLatticeView::m_nEigen, 10, false},
    {ID_GRID_30, Rule::Editing, &CLatticeView::m_nSide, 30, true},
    {ID_GRID_31, Rule::Editing, &CLatticeView::m_nSide, 31, true},
    {ID_GRID_50, Rule::Editing, &CLatticeView::m_nSide, 50, true},
    {ID_GRID_51, Rule::Editing, &CLatticeView::m_nSide, 51, true},
    {ID_GRID_70, Rule::Editing, &CLatticeView::m_nSide, 70, true},
    {ID_GRID_71, Rule::Editing, &CLatticeView::m_nSide, 71, true},
    {ID_VIEW_REDBLUE, Rule::Always, &CLatticeView::m_nColorMode, 0, true},
    {ID_VIEW_GRAY, Rule::Always, &CLatticeView::m_nColorMode, 1, true},
};

const int kStates[] = {STATE_EDITING, STATE_FINISHED, STATE_COMPUTING};

bool EnabledIn(Rule rule, int state)
{
    switch (rule) {
    case Rule::Editing: return state == STATE_EDITING;
    case Rule::Finished: return state == STATE_FINISHED;
    case Rule::Computing: return state == STATE_COMPUTING;
    case Rule::Always: return true;
    }
    // Reached only for a value outside the enumerators, as every rule returns above.
    return false;
}

// Some other value the setting could hold, so a command's effect is visible.
int OtherValue(const Command& c)
{
    // Callers make sure that the field is not null. Sides 30 and 70 give 50, and 50 gives 70.
    if (c.field == &CLatticeView::m_nSide)
        return c.value == 50 ? 70 : 50;
    if (c.field == &CLatticeView::m_nEigen)
        return c.value == 5 ? 10 : 5;
    // The remaining settings in the table, mouse and colour mode, are 0 or 1, so this swaps them.
    return 1 - c.value;
}

class Commands : public ::testing::Test {
protected:
    // Declared before host, which is built from it: members are initialised in this order and
    // destroyed in reverse.
    std::unique_ptr<CLatticeView> view = std::make_unique<CLatticeView>();
    CHeadlessHost host{*view};
};

TEST_F(Commands, InitialSettings)
{
    EXPECT_EQ(view->m_nState, STATE_EDITING);
    EXPECT_EQ(view->m_nSide, 30);
    EXPECT_EQ(view->m_nEigen, 5);
    EXPECT_EQ(view->m_nMouseMode, 0);
    EXPECT_EQ(view->m_nColorMode, 0);
    EXPECT_EQ(view->m_bStopRequest, 0);
    EXPECT_EQ(view->m_bRedraw, 0);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(view->m_rcProgress, (CRect{100, 570, 800, 590}));
    EXPECT_EQ(view->m_rcLattice, (CRect{0, 0, 0, 0}));
    for (int i = 0; i < MAX_SIDE; ++i)
        for (int j = 0; j < MAX_SIDE; ++j)
            ASSERT_EQ(view->m_cell[i][j], CELL_FREE);
    EXPECT_FALSE(view->IsComputing());
}

TEST_F(Commands, EnablingAndChecksInEveryState)
{
    for (int state : kStates) {
        view->m_nState = state;
        EXPECT_EQ(view->IsComputing(), state == STATE_COMPUTING);
        for (const Command& c : kCommands) {
            for (bool holds : {true, false}) {
                if (c.field)
                    view.get()->*c.field = holds ? c.value : OtherValue(c);
                CCmdUI ui(c.id);
                // The test stops here if the view does not take the id, since the flags in ui
                // would then mean nothing.
                ASSERT_TRUE(view->OnCmdMsg(c.id, &ui)) << c.id;
                EXPECT_EQ(ui.m_bEnabled, EnabledIn(c.enabled, state)) << "id " << c.id << " state " << state;
                EXPECT_TRUE(ui.m_bEnableSet);
                if (c.field) {
                    EXPECT_TRUE(ui.m_bCheckSet) << c.id;
                    // The check mark follows the setting in every state, even where the command is
                    // disabled.
                    EXPECT_EQ(ui.m_nCheck, holds ? 1 : 0) << "id " << c.id << " state " << state;
                } else {
                    EXPECT_FALSE(ui.m_bCheckSet && ui.m_nCheck) << c.id;
                }
            }
        }
    }
}

TEST_F(Commands, SettingsChangeOnlyWhenEnabledAndRepaintAsListed)
{
    for (int state : kStates) {
        for (const Command& c : kCommands) {
            if (!c.field)
                continue;
            view->m_nState = state;
            view->m_bRedraw = 0;
            // Starts from a different value, so the first round shows a change and the second
            // repeats the command with the value in place.
            view.get()->*c.field = OtherValue(c);
            const bool enabled = EnabledIn(c.enabled, state);
            // Twice: a command sets its value, and repaints, even when the value is already set.
            for (int round = 0; round < 2; ++round) {
                const int before = host.RepaintRequests();
                // A disabled command still counts as handled: it returns true but changes nothing.
                EXPECT_TRUE(view->DoCommand(c.id));
                EXPECT_EQ(view.get()->*c.field, enabled ? c.value : OtherValue(c)) << "id " << c.id << " state " << state;
                const bool repainted = host.RepaintRequests() == before + 1;
                EXPECT_EQ(repainted, enabled && c.repaints) << "id " << c.id << " state " << state;
                EXPECT_EQ(view->m_bRedraw, enabled && c.repaints ? 1 : 0) << "id " << c.id;
                EXPECT_EQ(view->m_nState, state);
            }
        }
    }
}

TEST_F(Commands, ResetAndStop)
{
    struct Case {
        UINT id;
        int state;
        int stateAfter;
        int stopAfter;
        bool repaint;
    };
    // Stop only raises the request flag; the state stays computing. Used in another state, it must
    // leave the flag at 0.
    const Case cases[] = {
        {ID_CALC_RESET, STATE_FINISHED, STATE_EDITING, 0, true},
        {ID_CALC_RESET, STATE_EDITING, STATE_EDITING, 0, false},
        {ID_CALC_RESET, STATE_COMPUTING, STATE_COMPUTING, 0, false},
        {ID_CALC_STOP, STATE_COMPUTING, STATE_COMPUTING, 1, false},
        {ID_CALC_STOP, STATE_EDITING, STATE_EDITING, 0, false},
        {ID_CALC_STOP, STATE_FINISHED, STATE_FINISHED, 0, false},
    };
    for (const Case& k : cases) {
        view->m_nState = k.state;
        view->m_bStopRequest = 0;
        view->m_bRedraw = 0;
        view->m_cell[3][4] = CELL_WALL;
        const int before = host.RepaintRequests();
        view->DoCommand(k.id);
        EXPECT_EQ(view->m_nState, k.stateAfter) << k.id << " from " << k.state;
        EXPECT_EQ(view->m_bStopRequest, k.stopAfter) << k.id << " from " << k.state;
        EXPECT_EQ(host.RepaintRequests() - before, k.repaint ? 1 : 0) << k.id << " from " << k.state;
        EXPECT_EQ(view->m_bRedraw, k.repaint ? 1 : 0);
        EXPECT_EQ(view->m_cell[3][4], CELL_WALL); // reset keeps the walls
    }
}

TEST_F(Commands, OtherIdsAreNotTheViews)
{
    // False tells the caller that the view did not handle the id, for the query as well as for the
    // command itself.
    for (UINT id : {ID_APP_EXIT, ID_APP_ABOUT, ID_EDIT_COPY, ID_NEXT_PANE, 0u}) {
        CCmdUI ui(id);
        EXPECT_FALSE(view->OnCmdMsg(id, &ui)) << id;
        EXPECT_FALSE(view->DoCommand(id)) << id;
    }
}

TEST_F(Commands, SideChangeKeepsCellsOutsideTheSquare)
{
    view->DoCommand(ID_GRID_70);
    // Index 60 lies outside a side of 30, so the cell is out of use until the side is 70 again;
    // changing the side must not clear it.
    view->m_cell[60][10] = CELL_WALL; // drawn while N was 70
    view->DoCommand(ID_GRID_30);
    EXPECT_EQ(view->m_nSide, 30);
    view->DoCommand(ID_GRID_70);
    EXPECT_EQ(view->m_cell[60][10], CELL_WALL);
}

} // namespace
