// SPDX-License-Identifier: GPL-3.0-or-later
// Saving from the window through Qt's own dialogs: the save choosers in Japanese with the
// program's filters, the suffix added and Qt's question before a file is replaced, a
// failure told in the program's message box, a fast stroke saved and loaded back, and the
// result picture as veltrim-batch draws it.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QDir>
#include <QTemporaryDir>
#include <QScreen>
#include <QWindow>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "display/canvas.h"
#include "gui_fixture.h"

namespace {

constexpr int kFileMenu = 0;

QAction* ItemOf(QMenu* pMenu, UINT nID)
{
    for (QAction* pAction : pMenu->actions())
        if (pAction->property("veltrimCommandId").toUInt() == nID)
            return pAction;
    return nullptr;
}

struct SaveChooser {
    QString title, lookIn, fileName, fileType, accept, cancel;
    QStringList filters;
};

QPushButton* AcceptButton(QFileDialog* pDialog)
{
    auto* pButtons = pDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (QPushButton* pSave = pButtons->button(QDialogButtonBox::Save))
        return pSave;
    return pButtons->button(QDialogButtonBox::Open);
}

// Reads the open chooser, then types the name and accepts it, or cancels when it is empty.
void WorkTheChooser(SaveChooser& t, const QString& answer)
{
    QFileDialog* pDialog = WaitForModal<QFileDialog>();
    ASSERT_NE(pDialog, nullptr);
    t.title = pDialog->windowTitle();
    t.lookIn = pDialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
    t.fileName = pDialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
    t.fileType = pDialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text();
    QPushButton* pAccept = AcceptButton(pDialog);
    auto* pButtons = pDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* pCancel = pButtons->button(QDialogButtonBox::Cancel);
    t.accept = pAccept->text();
    t.cancel = pCancel->text();
    auto* pTypes = pDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; i < pTypes->count(); ++i)
        t.filters << pTypes->itemText(i);
    if (answer.isEmpty()) {
        QTest::mouseClick(pCancel, Qt::LeftButton);
        return;
    }
    pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer);
    QTest::mouseClick(pAccept, Qt::LeftButton);
}

// Answers the message box that opens next and keeps its caption and text.
void AnswerTheBox(QString& caption, QString& text, QMessageBox::StandardButton answer)
{
    QTimer::singleShot(0, [&caption, &text, answer] {
        QMessageBox* pBox = WaitForModal<QMessageBox>();
        ASSERT_NE(pBox, nullptr);
        caption = pBox->windowTitle();
        text = pBox->text();
        QAbstractButton* pButton = pBox->button(answer);
        ASSERT_NE(pButton, nullptr);
        QTest::mouseClick(pButton, Qt::LeftButton);
    });
}

class SavingTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // The middle of cell (c, r) in the view's client pixels.
    QPoint Center(int c, int r) const
    {
        const CRect& rc = m_pFrame->View().m_rcLattice;
        const int n = m_pFrame->View().m_nSide;
        return {rc.left + (2 * c + 1) * rc.Width() / (2 * n), rc.top + (2 * r + 1) * rc.Height() / (2 * n)};
    }

    // The command through the real chooser, answered with name (empty: cancel).
    SaveChooser Save(UINT nID, const QString& name)
    {
        SaveChooser t;
        QTimer::singleShot(0, [&] { WorkTheChooser(t, name); });
        EXPECT_TRUE(Frame().DoCommand(nID));
        return t;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SavingTest, TheSaveChoosersAreJapaneseWithTheProgramsFilters)
{
    const SaveChooser walls = Save(ID_FILE_SAVE_POTENTIAL, QString());
    PumpScript script(Host(), View(), [&](int n) {
        if (n == 0)
            Frame().DoCommand(ID_CALC_STOP);
    });
    Frame().DoCommand(ID_CALC_START);
    ASSERT_FALSE(script.HitLimit());
    const SaveChooser results = Save(ID_FILE_SAVE_RESULTS, QString());

    for (const SaveChooser* t : {&walls, &results}) {
        EXPECT_EQ(t->title.toStdString(), "名前を付けて保存");
        EXPECT_EQ(t->lookIn.toStdString(), "アドレス:");
        EXPECT_EQ(t->fileName.toStdString(), "ファイル名(&N):");
        EXPECT_EQ(t->fileType.toStdString(), "ファイルの種類:");
        EXPECT_EQ(t->accept.toStdString(), "保存(&S)");
        EXPECT_EQ(t->cancel.toStdString(), "キャンセル");
    }
    // The filter texts are the program's own, exactly, one each.
    EXPECT_EQ(walls.filters, QStringList{QStringLiteral("24bit BMPファイル(*.bmp)")});
    EXPECT_EQ(results.filters, QStringList{QStringLiteral("PNGファイル(*.png)")});
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty()) << "a cancelled save writes nothing";
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), &Host());
}

// A name typed without a suffix gets the filter's; naming a file that exists brings Qt's
// own question, and only yes replaces the file.
TEST_F(SavingTest, TheSuffixIsAddedAndQtAsksBeforeReplacing)
{
    View().m_cell[4][5] = CELL_WALL;
    Save(ID_FILE_SAVE_POTENTIAL, Path("walls"));
    ASSERT_TRUE(QFile::exists(Path("walls.bmp")));
    QFile file(Path("walls.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();

    View().m_cell[6][7] = CELL_WALL;
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        QString caption, text;
        bool bChooserStayed = false;
        QTimer::singleShot(0, [&] {
            QFileDialog* pDialog = WaitForModal<QFileDialog>();
            ASSERT_NE(pDialog, nullptr);
            pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Path("walls"));
            AnswerTheBox(caption, text, answer);
            QTest::mouseClick(AcceptButton(pDialog), Qt::LeftButton); // the question runs nested here
            bChooserStayed = pDialog->isVisible();
            if (bChooserStayed)
                pDialog->reject();
        });
        ASSERT_TRUE(Frame().DoCommand(ID_FILE_SAVE_POTENTIAL));
        EXPECT_TRUE(text.contains(QStringLiteral("walls.bmp"))) << text.toStdString();
        EXPECT_EQ(bChooserStayed, answer == QMessageBox::No);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll() == first, answer == QMessageBox::No);
        file.close();
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("walls.bmp")});
}

// A save that cannot be written is told in the program's own box, captioned Veltrim,
// with the path and the reason; the lattice stays, and the keyboard is back with the view.
TEST_F(SavingTest, AFailedSaveIsToldWithThePathAndTheReason)
{
    View().m_cell[4][5] = CELL_WALL;
    const QString path = Path("no such folder/walls.bmp");
    QString caption, text;
    QTimer::singleShot(0, [&] {
        SaveChooser t;
        WorkTheChooser(t, path);
        QTimer::singleShot(0, [&] { AnswerTheBox(caption, text, QMessageBox::Ok); });
    });
    ASSERT_TRUE(Frame().DoCommand(ID_FILE_SAVE_POTENTIAL));
    EXPECT_EQ(caption.toStdString(), "Veltrim");
    EXPECT_EQ(text.toStdString(), path.toStdString() + " の\n保存に失敗しました。\n" + std::strerror(ENOENT));
    EXPECT_EQ(View().m_cell[4][5], CELL_WALL);
    EXPECT_EQ(View().m_nState, STATE_EDITING);
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), &Host());
}

// A fast stroke drawn with the mouse on the window, saved, wiped by another import, and
// loaded back from the saved file.
TEST_F(SavingTest, AFastStrokeIsSavedAndLoadsBack)
{
    View().DoCommand(ID_GRID_50);
    QCoreApplication::processEvents();
    QTest::mousePress(&Host(), Qt::LeftButton, {}, Center(2, 3));
    QTest::mouseMove(&Host(), Center(45, 20));
    QTest::mouseMove(&Host(), Center(8, 47));
    QTest::mouseRelease(&Host(), Qt::LeftButton, {}, Center(8, 47));
    int walls = 0;
    for (int c = 0; c < 50; ++c)
        for (int r = 0; r < 50; ++r)
            walls += View().m_cell[c][r];
    EXPECT_EQ(walls, 44 + 37) << "one cell per column of the first line, per row of the second";
    auto drawn = std::make_unique<std::array<std::array<int, MAX_SIDE>, MAX_SIDE>>();
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            (*drawn)[c][r] = View().m_cell[c][r];

    Save(ID_FILE_SAVE_POTENTIAL, Path("stroke"));
    // An empty picture wipes the lattice; the saved one brings the stroke back.
    View().DoCommand(ID_GRID_30);
    Save(ID_FILE_SAVE_POTENTIAL, Path("empty"));
    View().DoCommand(ID_GRID_50);
    for (const char* name : {"empty.bmp", "stroke.bmp"}) {
        QTimer::singleShot(0, [&] {
            QFileDialog* pDialog = WaitForModal<QFileDialog>();
            ASSERT_NE(pDialog, nullptr);
            pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Path(name));
            QTest::mouseClick(AcceptButton(pDialog), Qt::LeftButton);
        });
        ASSERT_TRUE(Frame().DoCommand(ID_FILE_LOAD_POTENTIAL));
        if (std::string(name) == "empty.bmp") {
            EXPECT_EQ(View().m_cell[2][3], CELL_FREE) << "wiped";
        }
    }
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            ASSERT_EQ(View().m_cell[c][r], (*drawn)[c][r]) << c << "," << r;
}

// The picture the window saves after a run is the one veltrim-batch draws: right after the
// stop the window still shows the pass before the last, as a run of one pass fewer draws
// it; redrawn (表示 → 赤と青), it shows the last pass, as the same run draws it.
TEST_F(SavingTest, TheSavedResultIsTheBatchPictureOfTheSameRun)
{
    constexpr int kPasses = 5;
    for (int r = 5; r < 25; ++r)
        View().m_cell[12][r] = CELL_WALL;
    Save(ID_FILE_SAVE_POTENTIAL, Path("walls"));
    PumpScript script(Host(), View(), [&](int n) {
        if (n == kPasses - 1)
            Frame().DoCommand(ID_CALC_STOP);
    });
    QMenu* pCalc = OpenPopup(Frame(), 5);
    ASSERT_NE(pCalc, nullptr);
    ClickItem(pCalc, ItemOf(pCalc, ID_CALC_START));
    ASSERT_FALSE(script.HitLimit());
    ASSERT_EQ(View().m_nState, STATE_FINISHED);

    // Chosen from the menu, as a user does.
    auto saveFromMenu = [&](const char* name) {
        QMenu* pFile = OpenPopup(Frame(), kFileMenu);
        ASSERT_NE(pFile, nullptr);
        QAction* pSave = ItemOf(pFile, ID_FILE_SAVE_RESULTS);
        ASSERT_TRUE(pSave->isEnabled());
        SaveChooser t;
        QTimer::singleShot(0, [&, name] { WorkTheChooser(t, Path(name)); });
        ClickItem(pFile, pSave);
        QTRY_VERIFY(QFile::exists(Path(name) + QStringLiteral(".png")));
    };
    saveFromMenu("stopped");
    Frame().DoCommand(ID_VIEW_REDBLUE);
    QCoreApplication::processEvents();
    saveFromMenu("redrawn");

    for (const auto& [name, passes] : {std::pair{"stopped", kPasses - 1}, std::pair{"redrawn", kPasses}}) {
        SCOPED_TRACE(name);
        const std::string batchPng = Path("batch.png").toStdString();
        const std::string cmd = std::string("'") + VELTRIM_BATCH + "' --side 30 --eigen 5 --passes " +
                                std::to_string(passes) + " --potential '" + Path("walls.bmp").toStdString() +
                                "' --png '" + batchPng + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const QImage window(Path(name) + QStringLiteral(".png"));
        const QImage batch(QString::fromStdString(batchPng));
        ASSERT_EQ(window.size(), QSize(900, 600));
        ASSERT_FALSE(batch.isNull());
        EXPECT_TRUE(window.convertToFormat(QImage::Format_RGB32) ==
                    batch.copy(0, 0, 900, 600).convertToFormat(QImage::Format_RGB32));
    }
}

namespace {

// The view's result area as the window system shows it: the view's top-left 900 x 600
// pixels, as far as the view reaches, read back from the screen (under Xvfb, the X
// server's own pixels; offscreen, the window's backing store). Never a paint of the view,
// which would show the view's canvas anew.
QImage ShownResultArea(CMainFrame& frame, CQtViewHost& host)
{
    QTest::qWait(30); // what a closed dialog covered is shown again
    const QPoint at = host.mapTo(&frame, QPoint(0, 0));
    const int w = std::min(CANVAS_WIDTH, host.width());
    const int h = std::min(CANVAS_HEIGHT, host.height());
    return frame.screen()->grabWindow(frame.winId(), at.x(), at.y(), w, h).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// The pixels where the saved picture and the screen differ, the progress bar's strip
// aside (the bar is not in the saved picture); the first of them in where.
int Differences(const QImage& saved, const QImage& shown, const CRect& strip, QPoint& where)
{
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (x >= strip.left && x < strip.right && y >= strip.top && y < strip.bottom)
                continue;
            if (saved.pixel(x, y) == shown.pixel(x, y))
                continue;
            if (count++ == 0)
                where = {x, y};
        }
    return count;
}

struct ShownCase {
    int side, eigen;
    bool gray;
    int stopPump; // the stop is chosen in this pump, right after a save
    // The other colour chosen in the pump before, and a save just after it: the window is
    // white until the next pass is shown, and so is the saved picture.
    bool recolour;
};

// Short runs, where the pass the window is not given differs most: other shapes and
// energies in the high states, panels of the other sign.
const ShownCase kShownCases[] = {
    {30, 5, false, 2, false}, {31, 10, true, 1, false}, {50, 3, false, 4, true},
    {51, 10, true, 3, false}, {71, 5, false, 2, false},
};

QImage Rgb32(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

} // namespace

// 結果の保存 writes exactly what the window's result area shows: while computing; right
// after a stop, when the window still shows the pass it showed as the stop was chosen;
// and once a redraw shows the last pass. Saving changes nothing on the screen.
TEST_F(SavingTest, TheSavedResultIsWhatTheWindowShows)
{
    ASSERT_GE(Host().width(), CANVAS_WIDTH);
    ASSERT_GE(Host().height(), CANVAS_HEIGHT);
    int nSaves = 0;
    for (const ShownCase& c : kShownCases) {
        SCOPED_TRACE("side " + std::to_string(c.side) + ", K = " + std::to_string(c.eigen) +
                     (c.gray ? ", gray" : ", red and blue"));
        View().DoCommand(SideCommand(c.side));
        View().DoCommand(EigenCommand(c.eigen));
        View().DoCommand(c.gray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
        for (int r = c.side / 5; r < 4 * c.side / 5; ++r)
            View().m_cell[c.side / 3][r] = CELL_WALL;
        for (int col = c.side / 2; col < c.side - 2; ++col)
            View().m_cell[col][c.side / 2] = CELL_WALL;

        // Saves through the chooser and compares the file with the screen; its path.
        auto saveAndCompare = [&](const char* when) {
            SCOPED_TRACE(when);
            const QString path = Path(("result" + std::to_string(nSaves++) + ".png").c_str());
            Save(ID_FILE_SAVE_RESULTS, path);
            const QImage shown = ShownResultArea(Frame(), Host());
            const QImage saved = Rgb32(path);
            EXPECT_EQ(shown.size(), QSize(CANVAS_WIDTH, CANVAS_HEIGHT));
            EXPECT_EQ(saved.size(), QSize(CANVAS_WIDTH, CANVAS_HEIGHT));
            QPoint where;
            if (shown.size() == saved.size()) {
                EXPECT_EQ(Differences(saved, shown, View().m_rcProgress, where), 0)
                    << "first at " << where.x() << "," << where.y();
            }
            return path;
        };
        QCoreApplication::processEvents(); // the lattice painted, as before a user's start
        bool bGray = c.gray;
        QString whenStopped;
        PumpScript script(Host(), View(), [&](int n) {
            if (c.recolour && n == c.stopPump - 1) {
                bGray = !bGray;
                Frame().DoCommand(bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
                QImage white(CANVAS_WIDTH, CANVAS_HEIGHT, QImage::Format_RGB32);
                white.fill(Qt::white);
                EXPECT_TRUE(Rgb32(saveAndCompare("while computing, just recoloured")) == white);
            }
            if (n == c.stopPump) {
                whenStopped = saveAndCompare("while computing, as the stop is chosen");
                Frame().DoCommand(ID_CALC_STOP);
            }
        });
        Frame().DoCommand(ID_CALC_START);
        ASSERT_FALSE(script.HitLimit());
        ASSERT_EQ(View().m_nState, STATE_FINISHED);

        const QImage stopped = ShownResultArea(Frame(), Host());
        const QString afterStop = saveAndCompare("after the stop");
        EXPECT_TRUE(Rgb32(afterStop) == Rgb32(whenStopped)) << "the window keeps the pass it showed";
        EXPECT_TRUE(ShownResultArea(Frame(), Host()) == stopped) << "saving changed the window";
        // The same colour chosen again redraws the window with the last pass.
        View().DoCommand(bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Rgb32(saveAndCompare("redrawn")) == Rgb32(afterStop)) << "the last pass is another";
        View().DoCommand(bGray ? ID_VIEW_REDBLUE : ID_VIEW_GRAY);
        QCoreApplication::processEvents();
        saveAndCompare("redrawn in the other colour");

        View().DoCommand(ID_CALC_RESET);
        for (auto& column : View().m_cell)
            for (int& cell : column)
                cell = CELL_FREE;
    }
}
