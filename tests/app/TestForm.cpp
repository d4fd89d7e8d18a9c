/*
 * Implements the test window's silent preview and the helpers that drive it. AddFiles and
 * ChooseOutputFolder store the scripted dialog answer before clicking, because the click opens the
 * overridden dialog, which returns whatever is stored at that moment.
 */
#include "TestForm.h"

#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include "FileListModel.h"
#include "FormatComboBox.h"
#include "MoviePlayer.h"

TTestForm::TTestForm() { MoviePlayer1->SetAudioOutput("null"); }

QString RealMedia(const char* Name) { return QStringLiteral(VANTARO_REALMEDIA_DIR "/") + QString::fromUtf8(Name); }

QString Cell(TForm1& Form, int Row, TFileColumn Column) {
  return Form.FileListModel().index(Row, Column).data(Qt::DisplayRole).toString();
}

void ChooseFormat(TForm1& Form, const QString& Text) {
  const int Index = Form.ComboOutputFormat->findText(Text, Qt::MatchExactly);
  // QVERIFY2 returns from this helper on failure, so an index of -1 is never set.
  QVERIFY2(Index >= 0, qPrintable("no format entry " + Text));
  // A click in the opened list changes the current entry exactly like this, signal included.
  Form.ComboOutputFormat->setCurrentIndex(Index);
}

void AddFiles(TTestForm& Form, const std::vector<std::string>& Paths) {
  Form.FilesToChoose = Paths;
  QTest::mouseClick(Form.ButtonAddFile, Qt::LeftButton);
}

void ChooseOutputFolder(TTestForm& Form, const QString& Folder) {
  Form.FolderToChoose = Folder;
  QTest::mouseClick(Form.ButtonBrowseForFolder, Qt::LeftButton);
}
