// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own dialogs as the program shows them: the file chooser and the message boxes in
// Japanese, and the keyboard back with the main window once they close.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "gui_fixture.h"

namespace {

struct ChooserTexts {
    QString lookIn, fileName, fileType, accept, cancel;
    QStringList filters;
};

// Reads the open chooser's texts, then either types the given name and opens it or cancels.
void WorkTheChooser(ChooserTexts& t, const QString& answer)
{
    QFileDialog* pDialog = WaitForModal<QFileDialog>();
    ASSERT_NE(pDialog, nullptr);
    t.lookIn = pDialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
    t.fileName = pDialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
    t.fileType = pDialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text();
    auto* pButtons = pDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* pAccept = pButtons->button(QDialogButtonBox::Open);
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

// The keyboard is with the main window's view, and the window is the active one.
void ExpectFocusOnTheView(CMainFrame& frame)
{
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), frame.windowHandle());
    EXPECT_EQ(QApplication::focusWidget(), &frame.ViewHost());
}

} // namespace

using DialogTest = FrameTest;

TEST_F(DialogTest, TheFileChooserIsJapaneseAndGivesTheKeyboardBack)
{
    ChooserTexts t;
    QTimer::singleShot(0, [&] { WorkTheChooser(t, QString()); });
    ASSERT_TRUE(Frame().DoCommand(ID_FILE_LOAD_POTENTIAL));
    EXPECT_EQ(t.lookIn.toStdString(), "アドレス:");
    EXPECT_EQ(t.fileName.toStdString(), "ファイル名(&N):");
    EXPECT_EQ(t.fileType.toStdString(), "ファイルの種類:");
    EXPECT_EQ(t.accept.toStdString(), "開く(&O)");
    EXPECT_EQ(t.cancel.toStdString(), "キャンセル");
    // The filter texts are the program's own, exactly.
    ASSERT_EQ(t.filters.size(), 2);
    EXPECT_EQ(t.filters[0].toStdString(), "24bit BMPファイル(*.bmp)");
    EXPECT_EQ(t.filters[1].toStdString(), "全てのファイル(*.*)");
    ExpectFocusOnTheView(Frame());
}

TEST_F(DialogTest, TheProgramsMessageBoxGivesTheKeyboardBack)
{
    // A file that is no BMP: the chooser opens it, and the view's message box refuses it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("note.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    ChooserTexts t;
    QString text, button;
    QTimer::singleShot(0, [&] {
        WorkTheChooser(t, path);
        // The box comes once the chooser's own loop has ended.
        QTimer::singleShot(0, [&] {
            QMessageBox* pBox = WaitForModal<QMessageBox>();
            ASSERT_NE(pBox, nullptr);
            text = pBox->text();
            ASSERT_EQ(pBox->buttons().size(), 1);
            button = pBox->buttons().first()->text();
            QTest::mouseClick(pBox->buttons().first(), Qt::LeftButton);
        });
    });
    ASSERT_TRUE(Frame().DoCommand(ID_FILE_LOAD_POTENTIAL));
    EXPECT_TRUE(text.startsWith(path)) << text.toStdString();
    EXPECT_EQ(button.toStdString(), "OK");
    ExpectFocusOnTheView(Frame());
}

TEST_F(DialogTest, TheAboutBoxGivesTheKeyboardBack)
{
    bool bShown = false;
    QTimer::singleShot(0, [&] {
        QDialog* pBox = WaitForModal<QDialog>();
        ASSERT_NE(pBox, nullptr);
        bShown = true;
        QTest::keyClick(pBox, Qt::Key_Escape);
    });
    ASSERT_TRUE(Frame().DoCommand(ID_APP_ABOUT));
    EXPECT_TRUE(bShown);
    ExpectFocusOnTheView(Frame());
}
