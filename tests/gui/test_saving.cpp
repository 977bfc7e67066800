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

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

// The picture the window saves after a run is the one veltrim-batch draws for the same run.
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
    QMenu* pFile = OpenPopup(Frame(), kFileMenu);
    ASSERT_NE(pFile, nullptr);
    QAction* pSave = ItemOf(pFile, ID_FILE_SAVE_RESULTS);
    ASSERT_TRUE(pSave->isEnabled());
    SaveChooser t;
    QTimer::singleShot(0, [&] { WorkTheChooser(t, Path("result")); });
    ClickItem(pFile, pSave);
    QTRY_VERIFY(QFile::exists(Path("result.png")));

    const std::string batchPng = Path("batch.png").toStdString();
    const std::string cmd = std::string("'") + VELTRIM_BATCH + "' --side 30 --eigen 5 --passes " +
                            std::to_string(kPasses) + " --potential '" + Path("walls.bmp").toStdString() +
                            "' --png '" + batchPng + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const QImage window(Path("result.png"));
    const QImage batch(QString::fromStdString(batchPng));
    ASSERT_EQ(window.size(), QSize(900, 600));
    ASSERT_FALSE(batch.isNull());
    EXPECT_TRUE(window.convertToFormat(QImage::Format_RGB32) ==
                batch.copy(0, 0, 900, 600).convertToFormat(QImage::Format_RGB32));
}
