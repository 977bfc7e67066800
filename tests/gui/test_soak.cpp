// SPDX-License-Identifier: GPL-3.0-or-later
// A long random session with the real main window, made by the program's own start-up:
// computations at random sides and numbers of states, and at every pump of their message
// loop one of the things a user can do (menu commands whether enabled or not, mouse
// presses, drags and releases, resizes down to nothing, colour changes, the About box,
// close attempts); between computations resets, edits, BMP loads of good and broken files
// and new starts. After every step the state machine and the command guards are checked.
// The stream of actions comes from one seed, printed with any failure; set
// VELTRIM_SOAK_SEED to replay a run.
#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/about_dialog.h"
#include "app/main_frame.h"
#include "app/resource_ids.h"
#include "app/solver_app.h"
#include "platform/qt/view_host.h"
#include "support/bmp_file.h"
#include "view/bmp_walls.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

constexpr int kMinPumps = 2000;

// Every item of the menu, the view's and the application's.
constexpr UINT kCommands[] = {
    ID_APP_EXIT,     ID_FILE_LOAD_POTENTIAL, ID_GRID_30,    ID_GRID_31,   ID_GRID_50,    ID_GRID_51,   ID_GRID_70,
    ID_GRID_71,      ID_EIGEN_3,             ID_EIGEN_5,    ID_EIGEN_10,  ID_MOUSE_DOT,  ID_MOUSE_FILL, ID_VIEW_REDBLUE,
    ID_VIEW_GRAY,    ID_CALC_START,          ID_CALC_RESET, ID_CALC_STOP, ID_APP_ABOUT,
};

// The enabling rules of the menu, as the user is promised them.
bool EnabledIn(UINT nID, int nState)
{
    switch (nID) {
    case ID_CALC_START:
    case ID_FILE_LOAD_POTENTIAL:
        return nState == STATE_EDITING;
    case ID_CALC_RESET:
        return nState == STATE_FINISHED;
    case ID_CALC_STOP:
        return nState == STATE_COMPUTING;
    case ID_VIEW_REDBLUE:
    case ID_VIEW_GRAY:
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
        return true;
    default: // side, number of states, mouse mode
        return nState == STATE_EDITING;
    }
}

int SideOf(UINT nID)
{
    switch (nID) {
    case ID_GRID_30: return 30;
    case ID_GRID_31: return 31;
    case ID_GRID_50: return 50;
    case ID_GRID_51: return 51;
    case ID_GRID_70: return 70;
    case ID_GRID_71: return 71;
    default: return 0;
    }
}

// What the view holds that a command may change.
struct Snapshot {
    int nState, nSide, nEigen, nMouseMode, nColorMode, bStopRequest, bRedraw;
    CellMap cell;

    bool SameSettings(const Snapshot& o) const
    {
        return nState == o.nState && nSide == o.nSide && nEigen == o.nEigen && nMouseMode == o.nMouseMode &&
               nColorMode == o.nColorMode && bStopRequest == o.bStopRequest;
    }
    bool SameCells(const Snapshot& o) const { return std::memcmp(cell, o.cell, sizeof cell) == 0; }
};

std::string Describe(const Snapshot& s)
{
    return "state " + std::to_string(s.nState) + ", side " + std::to_string(s.nSide) + ", K " +
           std::to_string(s.nEigen) + ", mouse " + std::to_string(s.nMouseMode) + ", colour " +
           std::to_string(s.nColorMode) + ", stop " + std::to_string(s.bStopRequest) + ", redraw " +
           std::to_string(s.bRedraw);
}

unsigned SeedFromEnvironment()
{
    if (const char* text = std::getenv("VELTRIM_SOAK_SEED"))
        return unsigned(std::strtoul(text, nullptr, 10));
    return std::random_device{}();
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nSeed = SeedFromEnvironment();
        m_rng.seed(m_nSeed);
        m_dir = fs::temp_directory_path() / ("veltrim-soak-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        WriteFiles();

        CSolverApp* pApp = CSolverApp::Instance();
        ASSERT_NE(pApp, nullptr);
        ASSERT_TRUE(pApp->InitInstance());
        m_pFrame = pApp->MainWnd();
        ASSERT_FALSE(m_pFrame.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.data()));
        m_pView = &m_pFrame->View();
        m_pCells = &m_pView->m_cell[0][0];
        m_pStore = &m_pView->m_inverseBlocks[0];
        m_pBasis = &m_pView->m_eigvec[0];

        // Answers whatever modal window is open, in the nested loop that runs it.
        QObject::connect(&m_answerer, &QTimer::timeout, [this] { AnswerModal(); });
        m_answerer.start(0);
        // Runs one step at every pump of a computation.
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { Tick(); });
        m_ticker.start(0);
    }

    void TearDown() override
    {
        m_ticker.stop();
        m_answerer.stop();
        if (!m_pFrame.isNull()) {
            CSolverApp::Instance()->SetMainWnd(nullptr);
            delete m_pFrame.data();
        }
        fs::remove_all(m_dir);
    }

    // Files for the chooser: a good picture for each side and broken ones.
    struct BrokenFile {
        std::string path;
        BmpResult result;
    };
    void WriteFiles()
    {
        for (int n : {30, 31, 50, 51, 70, 71}) {
            const std::string path = (m_dir / ("walls-" + std::to_string(n) + ".bmp")).string();
            // A diagonal band of walls, one pixel per cell (y counts from the bottom row).
            ASSERT_TRUE(bmpfile::WriteFile(path, bmpfile::Picture(n, n, [n](int x, int y) {
                return (x + (n - 1 - y)) % 7 < 2 ? bmpfile::kBlack : bmpfile::kWhite;
            })));
            m_goodFiles[n] = path;
        }
        auto broken = [&](const char* name, const std::vector<std::uint8_t>& bytes, BmpResult result) {
            const std::string path = (m_dir / name).string();
            ASSERT_TRUE(bmpfile::WriteFile(path, bytes));
            m_broken.push_back({path, result});
        };
        std::vector<std::uint8_t> cut = bmpfile::Picture(30, 30, [](int, int) { return bmpfile::kBlack; });
        cut.resize(cut.size() / 2);
        broken("cut.bmp", cut, BmpResult::DataShort);
        broken("top-down.bmp", bmpfile::Picture(30, -30, [](int, int) { return bmpfile::kBlack; }),
               BmpResult::DataShort);
        bmpfile::Layout eight;
        eight.bitCount = 8;
        broken("eight-bit.bmp", bmpfile::Headers(30, 30, eight), BmpResult::NotTwentyFour);
        broken("short.bmp", std::vector<std::uint8_t>{'B', 'M', 0, 0}, BmpResult::FileHeaderShort);
        broken("no-info.bmp", std::vector<std::uint8_t>(20, 0), BmpResult::InfoHeaderShort);
    }

    int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(int nPercent) { return Random(0, 99) < nPercent; }

    CMainFrame& Frame() { return *m_pFrame; }
    CLatticeView& View() { return *m_pView; }
    CQtViewHost& Host() { return m_pFrame->ViewHost(); }

    Snapshot Take()
    {
        const CLatticeView& v = View();
        Snapshot s{v.m_nState, v.m_nSide, v.m_nEigen, v.m_nMouseMode, v.m_nColorMode, v.m_bStopRequest, v.m_bRedraw, {}};
        std::memcpy(s.cell, v.m_cell, sizeof s.cell);
        return s;
    }

    std::string Where() const
    {
        return "seed " + std::to_string(m_nSeed) + " (VELTRIM_SOAK_SEED), pump " + std::to_string(m_nPumps) +
               ", step " + std::to_string(m_nSteps) + ": " + m_step;
    }

    // What holds after every step, in every state.
    void CheckInvariants()
    {
        const CLatticeView& v = View();
        ASSERT_EQ(&m_pFrame->View(), m_pView) << Where();
        EXPECT_EQ(&v.m_cell[0][0], m_pCells) << Where();
        EXPECT_EQ(&v.m_inverseBlocks[0], m_pStore) << Where();
        EXPECT_EQ(&v.m_eigvec[0], m_pBasis) << Where();
        EXPECT_TRUE(v.m_nState == STATE_EDITING || v.m_nState == STATE_FINISHED || v.m_nState == STATE_COMPUTING)
            << Where();
        EXPECT_EQ(v.m_nState, m_nExpectedState) << Where();
        EXPECT_TRUE(v.m_nSide == 30 || v.m_nSide == 31 || v.m_nSide == 50 || v.m_nSide == 51 || v.m_nSide == 70 ||
                    v.m_nSide == 71)
            << Where();
        EXPECT_TRUE(v.m_nEigen == 3 || v.m_nEigen == 5 || v.m_nEigen == 10) << Where();
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                ASSERT_TRUE(v.m_cell[c][r] == CELL_FREE || v.m_cell[c][r] == CELL_WALL) << Where();
        if (v.m_nState != STATE_EDITING) {
            // From the start to the reset the solver's inputs stand still.
            const Snapshot now = Take();
            EXPECT_TRUE(now.SameCells(m_frozen)) << "the lattice changed; " << Where();
            EXPECT_EQ(now.nSide, m_frozen.nSide) << Where();
            EXPECT_EQ(now.nEigen, m_frozen.nEigen) << Where();
            EXPECT_EQ(now.nMouseMode, m_frozen.nMouseMode) << Where();
        }
        if (v.m_nState == STATE_FINISHED) {
            EXPECT_EQ(v.m_bStopRequest, 0) << Where();
        }
    }

    // One menu command: after its update handler, through the menu's own dispatch when the
    // item is enabled, straight to the frame (as a stray command would come) when not.
    void Command(UINT nID)
    {
        m_step = "command " + std::to_string(nID);
        const Snapshot before = Take();
        const bool bEnabled = EnabledIn(nID, before.nState);
        QAction* pAction = Frame().MenuAction(nID);
        ASSERT_NE(pAction, nullptr) << Where();
        Frame().UpdateMenu(qobject_cast<QMenu*>(pAction->parent()));
        EXPECT_EQ(pAction->isEnabled(), bEnabled) << Where();

        if (nID == ID_CALC_START && bEnabled) {
            StartRun();
            return;
        }
        if (nID == ID_FILE_LOAD_POTENTIAL && bEnabled) {
            Load();
            return;
        }
        const std::size_t nMessages = m_messages.size();
        if (pAction->isEnabled())
            pAction->trigger();
        else
            Frame().DoCommand(nID);
        const Snapshot now = Take();

        Snapshot want = before;
        bool bRedrawKnown = true;
        if (bEnabled) {
            switch (nID) {
            case ID_CALC_RESET:
                want.nState = STATE_EDITING;
                want.bRedraw = 1;
                m_nExpectedState = STATE_EDITING;
                break;
            case ID_CALC_STOP: want.bStopRequest = 1; break;
            case ID_EIGEN_3: want.nEigen = 3; break;
            case ID_EIGEN_5: want.nEigen = 5; break;
            case ID_EIGEN_10: want.nEigen = 10; break;
            case ID_MOUSE_DOT: want.nMouseMode = 0; break;
            case ID_MOUSE_FILL: want.nMouseMode = 1; break;
            case ID_VIEW_REDBLUE:
                want.nColorMode = 0;
                want.bRedraw = 1;
                break;
            case ID_VIEW_GRAY:
                want.nColorMode = 1;
                want.bRedraw = 1;
                break;
            case ID_APP_ABOUT:
            case ID_APP_EXIT:
                // Modal windows ran their own event loops, and with them paints.
                bRedrawKnown = false;
                break;
            default:
                want.nSide = SideOf(nID);
                want.bRedraw = 1;
                break;
            }
        }
        EXPECT_TRUE(now.SameSettings(want)) << (bEnabled ? "enabled" : "disabled") << "; now " << Describe(now)
                                            << ", expected " << Describe(want) << "; " << Where();
        EXPECT_TRUE(now.SameCells(before)) << Where();
        if (bRedrawKnown) {
            EXPECT_EQ(now.bRedraw, want.bRedraw) << Where();
        }
        if (nID == ID_APP_EXIT) {
            // Only offered while computing: refused with the message, the window stays.
            ASSERT_FALSE(m_pFrame.isNull()) << Where();
            EXPECT_TRUE(Frame().isVisible()) << Where();
            ASSERT_EQ(m_messages.size(), nMessages + 1) << Where();
            EXPECT_EQ(m_messages.back(), "計算中です") << Where();
        }
    }

    // A close request, as the close box sends it.
    void CloseAttempt()
    {
        m_step = "close attempt";
        const Snapshot before = Take();
        const std::size_t nMessages = m_messages.size();
        const bool bComputing = before.nState == STATE_COMPUTING;
        if (bComputing && Chance(50)) {
            EXPECT_FALSE(Frame().close()) << Where();
            ASSERT_FALSE(m_pFrame.isNull()) << Where();
            EXPECT_TRUE(Frame().isVisible()) << Where();
        } else {
            // The frame's answer without acting on it, so the session can go on.
            QCloseEvent event;
            QCoreApplication::sendEvent(&Frame(), &event);
            EXPECT_EQ(event.isAccepted(), !bComputing) << Where();
        }
        ASSERT_EQ(m_messages.size(), nMessages + (bComputing ? 1 : 0)) << Where();
        if (bComputing) {
            EXPECT_EQ(m_messages.back(), "計算中です") << Where();
            EXPECT_EQ(m_captions.back(), "Veltrim") << Where();
        }
        const Snapshot now = Take();
        EXPECT_TRUE(now.SameSettings(before)) << Where();
        EXPECT_TRUE(now.SameCells(before)) << Where();
    }

    // A press, a movement or a release, inside the lattice square or anywhere else.
    void Mouse()
    {
        const CRect rc = View().m_rcLattice;
        QPoint p;
        if (Chance(70) && rc.Width() > 0 && rc.Height() > 0)
            p = QPoint(Random(rc.left, rc.right - 1), Random(rc.top, rc.bottom - 1));
        else
            p = QPoint(Random(-200, Host().width() + 200), Random(-200, Host().height() + 200));
        const Qt::MouseButton button = Chance(60) ? Qt::LeftButton : Qt::RightButton;
        const int kind = Random(0, 2);
        m_step = "mouse " + std::to_string(kind) + " button " + std::to_string(int(button)) + " at " +
                 std::to_string(p.x()) + "," + std::to_string(p.y());
        const Snapshot before = Take();
        if (kind == 0 && !(m_buttons & button)) {
            QTest::mousePress(&Host(), button, {}, p);
            m_buttons |= button;
        } else if (kind == 1 && (m_buttons & button)) {
            QTest::mouseRelease(&Host(), button, {}, p);
            m_buttons &= ~Qt::MouseButtons(button);
        } else {
            QTest::mouseMove(&Host(), p);
        }
        const Snapshot now = Take();
        EXPECT_TRUE(now.SameSettings(before)) << Where();
        if (before.nState == STATE_EDITING) {
            // Editing reaches only the cells of the current side.
            for (int c = 0; c < MAX_SIDE; ++c)
                for (int r = 0; r < MAX_SIDE; ++r)
                    if (c >= before.nSide || r >= before.nSide) {
                        ASSERT_EQ(now.cell[c][r], before.cell[c][r]) << Where();
                    }
        } else {
            EXPECT_TRUE(now.SameCells(before)) << Where();
        }
    }

    void ReleaseButtons()
    {
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
            if (m_buttons & b)
                QTest::mouseRelease(&Host(), b, {}, QPoint(1, 1));
        m_buttons = {};
    }

    // The frame to a random size, the view down to nothing, or the view back to its place.
    void Resize()
    {
        const Snapshot before = Take();
        const int kind = Random(0, 2);
        if (kind == 0) {
            const QSize size(Random(100, 1400), Random(80, 1000));
            m_step = "frame to " + std::to_string(size.width()) + "x" + std::to_string(size.height());
            Frame().resize(size);
        } else if (kind == 1) {
            m_step = "view to 0x0";
            Host().resize(0, 0);
            EXPECT_EQ(View().m_cxClient, 0) << Where();
            EXPECT_EQ(View().m_cyClient, 0) << Where();
        } else {
            const QSize size = Host().parentWidget()->contentsRect().size();
            m_step = "view back to " + std::to_string(size.width()) + "x" + std::to_string(size.height());
            Host().resize(size);
            EXPECT_EQ(View().m_cxClient, size.width()) << Where();
            EXPECT_EQ(View().m_cyClient, size.height()) << Where();
        }
        const Snapshot now = Take();
        EXPECT_TRUE(now.SameSettings(before)) << Where();
        EXPECT_TRUE(now.SameCells(before)) << Where();
    }

    // The import, with the chooser answered: a good picture, a broken one, or cancel.
    void Load()
    {
        const Snapshot before = Take();
        const std::size_t nMessages = m_messages.size();
        const int kind = Random(0, 2);
        std::optional<BrokenFile> broken;
        if (kind == 0) {
            m_fileAnswer = m_goodFiles[before.nSide];
        } else if (kind == 1) {
            broken = m_broken[std::size_t(Random(0, int(m_broken.size()) - 1))];
            m_fileAnswer = broken->path;
        } else {
            m_fileAnswer = std::string();
        }
        m_step = "load '" + m_fileAnswer + "'";
        ++m_nLoads;
        Frame().DoCommand(ID_FILE_LOAD_POTENTIAL);
        EXPECT_TRUE(m_fileAnswer.empty()) << "the chooser was not shown; " << Where();
        m_fileAnswer.clear();
        const Snapshot now = Take();
        EXPECT_TRUE(now.SameSettings(before)) << Where();
        if (kind == 0) {
            EXPECT_EQ(m_messages.size(), nMessages) << Where();
            const int n = before.nSide;
            for (int c = 0; c < MAX_SIDE; ++c)
                for (int r = 0; r < MAX_SIDE; ++r) {
                    const int want = c < n && r < n ? ((c + r) % 7 < 2 ? CELL_WALL : CELL_FREE) : before.cell[c][r];
                    ASSERT_EQ(now.cell[c][r], want) << c << "," << r << "; " << Where();
                }
        } else {
            EXPECT_TRUE(now.SameCells(before)) << "a refused or cancelled load changed the lattice; " << Where();
            if (broken) {
                ASSERT_EQ(m_messages.size(), nMessages + 1) << Where();
                EXPECT_EQ(m_messages.back(), BmpErrorMessage(broken->result, broken->path)) << Where();
            } else {
                EXPECT_EQ(m_messages.size(), nMessages) << Where();
            }
        }
    }

    void About()
    {
        m_step = "about";
        const Snapshot before = Take();
        const int nAbouts = m_nAbouts;
        Frame().DoCommand(ID_APP_ABOUT);
        EXPECT_EQ(m_nAbouts, nAbouts + 1) << "the About box was not shown; " << Where();
        const Snapshot now = Take();
        EXPECT_TRUE(now.SameSettings(before)) << Where();
        EXPECT_TRUE(now.SameCells(before)) << Where();
    }

    // One thing a user does, drawn from the stream.
    void Step()
    {
        ++m_nSteps;
        const int r = Random(0, 99);
        if (r < 35) {
            UINT nID = kCommands[Random(0, int(std::size(kCommands)) - 1)];
            // Each run costs an inversion: most stops are left to the plan.
            if (nID == ID_CALC_STOP && Chance(75))
                nID = ID_VIEW_REDBLUE;
            // Exit when not computing would end the session: then it is only asked, as a
            // close request.
            if (nID == ID_APP_EXIT && View().m_nState != STATE_COMPUTING)
                CloseAttempt();
            else
                Command(nID);
        }
        else if (r < 65)
            Mouse();
        else if (r < 78)
            Resize();
        else if (r < 85)
            About();
        else if (r < 90)
            CloseAttempt();
        else if (r < 95)
            Command(Chance(50) ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
        // else: nothing this time
    }

    // Between computations the import is one more thing to do.
    void StepOutsideComputation()
    {
        if (Chance(30) && View().m_nState == STATE_EDITING) {
            ++m_nSteps;
            Load();
        } else {
            Step();
        }
    }

    void Tick()
    {
        if (!m_bRunning || m_bBusy)
            return;
        const int nPump = Host().PumpCount();
        if (nPump == m_nLastPump)
            return;
        // Every pump is seen once: the pump handles all pending events, this timer's too.
        EXPECT_EQ(nPump, m_nLastPump + 1) << Where();
        m_nLastPump = nPump;
        ++m_nPumps;
        ++m_nRunPumps;
        m_bBusy = true;
        m_step = "pump";
        CheckInvariants();
        if (HasFailure() || m_nRunPumps >= m_nPlannedPumps) {
            m_step = "planned stop";
            Command(ID_CALC_STOP);
        } else {
            // Exit is one of the commands here: refused, as every close while computing.
            Step();
        }
        CheckInvariants();
        m_bBusy = false;
    }

    // A new computation at a side and number of states of the stream's choosing.
    void StartRun()
    {
        // A pass costs K N^4 (and the inversion N^4 or so once a run): the large lattices
        // and K = 10 come up less often and run a few passes, the largest once at most.
        int nSide = Chance(95) ? 30 + Random(0, 1) : Chance(80) ? 50 + Random(0, 1) : 70 + Random(0, 1);
        if (nSide >= 70 && m_bHadLargest)
            nSide = 31;
        m_bHadLargest = m_bHadLargest || nSide >= 70;
        const int r = Random(0, 99);
        const int nEigen = r < 65 ? 3 : r < 90 ? 5 : 10;
        Frame().DoCommand(SideCommand(nSide));
        Frame().DoCommand(EigenCommand(nEigen));
        m_nPlannedPumps = nSide >= 70 ? 1 : nSide >= 50 ? Random(1, 3) : nEigen == 10 ? Random(5, 30) : Random(20, 200);
        m_nRunPumps = 0;
        m_nLastPump = Host().PumpCount();
        m_frozen = Take();
        m_nExpectedState = STATE_COMPUTING;
        m_bRunning = true;
        m_step = "start at side " + std::to_string(nSide);
        QAction* pStart = Frame().MenuAction(ID_CALC_START);
        pStart->trigger(); // returns when the computation has ended
        m_bRunning = false;
        m_nExpectedState = STATE_FINISHED;
        ++m_nRuns;
        m_step = "after the run";
        EXPECT_GE(m_nRunPumps, 1) << Where();
        const Snapshot now = Take();
        EXPECT_EQ(now.nState, STATE_FINISHED) << Where();
        EXPECT_EQ(now.bStopRequest, 0) << Where();
        EXPECT_TRUE(now.SameCells(m_frozen)) << Where();
    }

    void AnswerModal()
    {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal)
            return;
        if (auto* pDialog = qobject_cast<QFileDialog*>(pModal)) {
            if (m_fileAnswer.empty()) {
                pDialog->reject();
            } else {
                pDialog->selectFile(QString::fromStdString(m_fileAnswer));
                m_fileAnswer.clear();
                static_cast<QDialog*>(pDialog)->accept(); // the file dialog's own, through QDialog
            }
        } else if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            m_messages.push_back(pBox->text().toStdString());
            m_captions.push_back(pBox->windowTitle().toStdString());
            pBox->button(QMessageBox::Ok)->click();
        } else if (auto* pAbout = dynamic_cast<CAboutDialog*>(pModal)) {
            ++m_nAbouts;
            const int how = Random(0, 2);
            if (how == 0)
                pAbout->m_pOk->click();
            else if (how == 1)
                QTest::keyClick(pAbout, Qt::Key_Escape);
            else
                pAbout->close();
        }
    }

    unsigned m_nSeed = 0;
    std::mt19937 m_rng;
    fs::path m_dir;
    std::string m_goodFiles[MAX_SIDE + 1];
    std::vector<BrokenFile> m_broken;

    QPointer<CMainFrame> m_pFrame;
    CLatticeView* m_pView = nullptr;
    const int* m_pCells = nullptr;
    const FloatBlock* m_pStore = nullptr;
    const void* m_pBasis = nullptr;

    QTimer m_answerer;
    QTimer m_ticker;
    std::string m_fileAnswer;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_captions;
    int m_nAbouts = 0;
    int m_nLoads = 0;
    Qt::MouseButtons m_buttons;

    bool m_bRunning = false;
    bool m_bBusy = false;
    bool m_bHadLargest = false;
    int m_nExpectedState = STATE_EDITING;
    Snapshot m_frozen{};
    int m_nLastPump = 0;
    int m_nPlannedPumps = 0;
    int m_nRunPumps = 0;
    int m_nPumps = 0;
    int m_nRuns = 0;
    int m_nSteps = 0;
    std::string m_step;
};

} // namespace

TEST_F(Soak, RandomSessionKeepsTheStateMachineAndTheGuards)
{
    SCOPED_TRACE("seed " + std::to_string(m_nSeed) + "; replay with VELTRIM_SOAK_SEED=" + std::to_string(m_nSeed));
    CheckInvariants();
    while (m_nPumps < kMinPumps && !HasFailure()) {
        // Editing: a few edits, loads and settings, then a start.
        for (int i = Random(0, 6); i > 0 && !HasFailure() && View().m_nState == STATE_EDITING; --i) {
            StepOutsideComputation();
            CheckInvariants();
        }
        if (View().m_nState == STATE_EDITING)
            Command(ID_CALC_START);
        if (HasFailure())
            break;
        // Finished: anything, mostly refused, until a reset.
        for (int i = Random(0, 6); i > 0 && !HasFailure() && View().m_nState == STATE_FINISHED; --i) {
            StepOutsideComputation();
            CheckInvariants();
        }
        if (View().m_nState == STATE_FINISHED)
            Command(ID_CALC_RESET);
        CheckInvariants();
    }
    ReleaseButtons();
    EXPECT_GE(m_nPumps, kMinPumps);

    // Exit from the menu when not computing ends the session: the frame deletes itself.
    m_step = "exit";
    QAction* pExit = Frame().MenuAction(ID_APP_EXIT);
    if (View().m_nState == STATE_COMPUTING)
        FAIL() << Where();
    pExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_pFrame.isNull()) << Where();
    EXPECT_EQ(CSolverApp::Instance()->MainWnd(), nullptr);
    const auto nRefused = std::count(m_messages.begin(), m_messages.end(), std::string("計算中です"));
    std::printf("soak: seed %u, %d pumps, %d computations, %d steps, %d loads, %d About boxes, %d closes refused\n",
                m_nSeed, m_nPumps, m_nRuns, m_nSteps, m_nLoads, m_nAbouts, int(nRefused));
}
