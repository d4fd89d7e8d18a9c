// The kept settings, the Additional Options dialog and the Help menu, on the real windows started
// the way the program starts them, with the settings file in a private configuration folder.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "FormatComboBox.h"
#include "HelpLinks.h"
#include "TestForm.h"
#include "Unit2AboutForm.h"
#include "Unit4.h"

namespace {

// Drives the program's real windows through QtTest, checking what is restored from the settings
// file, what is written back, and what the dialogs and Help menu do. Each test calls Start, which
// uses StartProgram to create the main form, load its libraries, build the About and Additional
// Options dialogs, hand them to the main form and wait until the window is exposed. cleanup
// destroys the windows and init deletes the settings file, so each test starts as a first run
// unless it writes a file with WriteSettingsFile. SettingsFileLines and SavedLines compare the
// file as sorted value lines, and TUrlRecorder collects every address the program hands to
// QDesktopServices.
const QString AviFormat = QStringLiteral("AVI - Audio Video Interleave (*.avi)");
const QString Mp3Format = QStringLiteral("MP3 - Mpeg Layer3 Audio (*.mp3)");
const QString WmvFormat = QStringLiteral("WMV - Windows Media Video (*.wmv)");

// Reads the variable on every call, so the path follows the temporary folder that main sets before
// the application starts.
QString SettingsFile() {
  return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Kelbrin/Vantaro.conf");
}

// The settings file as a user's earlier run left it.
void WriteSettingsFile(const QStringList& Lines) {
  // The temporary configuration folder starts empty, so the file's folder is created first.
  QDir().mkpath(QFileInfo(SettingsFile()).path());
  QFile File(SettingsFile());
  // Inside this void helper, QVERIFY records the failure and returns from the helper only.
  QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Writes the single section header, then one line per value, with a closing newline.
  File.write(("[General]\n" + Lines.join('\n') + "\n").toUtf8());
}

// The file's value lines, sorted, without the section line.
QStringList SettingsFileLines() {
  QFile File(SettingsFile());
  // A missing file gives a one-line list, so a comparison fails with a readable value instead of
  // matching an empty list.
  if (!File.open(QIODevice::ReadOnly)) return {"no settings file"};
  // SkipEmptyParts drops the empty piece after the final newline.
  QStringList Lines = QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts);
  Lines.removeAll("[General]");
  // Sorting makes the comparison independent of the order in which the program writes its keys.
  Lines.sort();
  return Lines;
}

// What SaveSettings writes for these values, as SettingsFileLines reads it.
QStringList SavedLines(const QString& Folder, int Format, int Overwrite, int DropDown, int LetterBox) {
  // Already in sorted key order, so it equals SettingsFileLines' result without sorting:
  // "Output%20Folder" sorts before "Overwrite" because 'u' comes before 'v'. QSettings writes the
  // space in the key as %20, and SavedLines("", 0, 0, 27, 0) yields "Output%20Folder=" with an
  // empty value.
  return {"ComboOutputFormat=" + QString::number(Format), "DropDownItems=" + QString::number(DropDown),
          "LetterBox=" + QString::number(LetterBox), "Output%20Folder=" + Folder,
          "Overwrite=" + QString::number(Overwrite)};
}

// Reads the position from a throwaway form's format list, so stored indexes follow the list's real
// order; findText gives -1 for a text that is not there.
int FormatIndex(const QString& Text) {
  TTestForm Probe;
  return Probe.ComboOutputFormat->findText(Text);
}

// Every setting list's items and choice, to tell whether they went back to a format's defaults.
QStringList SettingListsState(TForm1& Form) {
  // One "name=item|item|…@index" line per list, in a fixed order, so two states compare line by
  // line.
  QStringList State;
  for (QComboBox* Combo :
       {Form.ComboVideoBitrate, Form.ComboVideoCodec, Form.ComboVideoSize, Form.ComboVideoFramerate,
        Form.ComboAudioBitrate, Form.ComboAudioCodec, Form.ComboAudioChannels, Form.ComboSamplingRate}) {
    QStringList Items;
    for (int I = 0; I < Combo->count(); ++I) Items << Combo->itemText(I);
    State << Combo->objectName() + "=" + Items.join('|') + "@" + QString::number(Combo->currentIndex());
  }
  return State;
}

// The program's windows, created in the program's order; the dialogs go before the main window.
struct TProgram {
  // Members are destroyed in reverse order, so Form4 and FormAbout go before the Form1 they were
  // built from.
  std::unique_ptr<TTestForm> Form1;
  std::unique_ptr<TFormAbout> FormAbout;
  std::unique_ptr<TForm4> Form4;
};

// Returns nullptr when the libraries fail to load or the window is never exposed; Start turns that
// into a test failure.
std::unique_ptr<TProgram> StartProgram() {
  auto Program = std::make_unique<TProgram>();
  Program->Form1 = std::make_unique<TTestForm>();
  if (!Program->Form1->LoadLibraries()) return nullptr;
  Program->FormAbout = std::make_unique<TFormAbout>(Program->Form1.get());
  Program->Form4 = std::make_unique<TForm4>(*Program->Form1);
  // Form1 only borrows the dialogs through these pointers; TProgram keeps ownership of them.
  Program->Form1->FormAbout = Program->FormAbout.get();
  Program->Form1->Form4 = Program->Form4.get();
  Program->Form1->show();
  if (!QTest::qWaitForWindowExposed(Program->Form1.get())) return nullptr;
  return Program;
}

// Records the addresses handed to the desktop in place of starting a browser or mail program.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  // In the order the calls arrived, which helpMenuAndAboutLinksOpenThroughTheDesktop checks entry
  // by entry.
  QList<QUrl> Opened;

 public slots:
  // Must be a slot named "Open", because initTestCase registers it with QDesktopServices by that
  // name.
  void Open(const QUrl& Url) { Opened << Url; }
};

}  // namespace

class TSettingsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TProgram> Program;
  // Lives for the whole run, since the URL handlers registered in initTestCase point at it.
  TUrlRecorder Recorder;

  // Program is replaced on each call, and cleanup resets it, so every test gets fresh windows.
  void Start() {
    Program = StartProgram();
    QVERIFY(Program);
  }

 private slots:
  void initTestCase() {
    // Sends these schemes to Recorder, so no browser, file viewer or mail program starts during
    // the tests.
    for (const char* Scheme : {"file", "https", "http", "mailto"})
      QDesktopServices::setUrlHandler(Scheme, &Recorder, "Open");
  }

  void cleanupTestCase() {
    for (const char* Scheme : {"file", "https", "http", "mailto"}) QDesktopServices::unsetUrlHandler(Scheme);
  }

  void init() { QFile::remove(SettingsFile()); }

  // Destroys the windows before the next test's init removes the file.
  void cleanup() { Program.reset(); }

  // With no file, the load fails at once and all five values are saved as defaults: empty folder,
  // format 0 (AVI), no overwrite, 27 items, letterbox 0 ("None").
  void firstRunWritesTheDefaults() {
    Start();
    TForm4& Form4 = *Program->Form4;
    QCOMPARE(Program->Form1->EditOutputFolder->text(), QString());
    QCOMPARE(Program->Form1->ComboOutputFormat->currentText(), AviFormat);
    QVERIFY(!Form4.CheckBoxOverWrite->isChecked());
    QCOMPARE(Form4.SpinEdit1->value(), 27);
    QCOMPARE(Form4.ComboLetterBox->currentText(), QString("None"));
    QCOMPARE(Form4.ComboAspectRatio4->currentText(), QString("Original"));
    QCOMPARE(SettingsFileLines(), SavedLines("", 0, 0, 27, 0));
  }

  void storedValuesAreRestored_data() {
    QTest::addColumn<QStringList>("Stored");
    QTest::addColumn<QString>("Format");
    QTest::addColumn<bool>("Overwrite");
    QTest::addColumn<int>("DropDown");
    QTest::addColumn<QString>("LetterBox");
    QTest::addColumn<QString>("Extension");
    // Indexes come from the live list, so the rows do not depend on where MP3 or WebM sit in it.
    const QString Mp3 = QString::number(FormatIndex(Mp3Format));
    QTest::newRow("all five") << QStringList{"Output%20Folder=/data/films", "ComboOutputFormat=" + Mp3, "Overwrite=1",
                                             "DropDownItems=40", "LetterBox=1"}
                              << Mp3Format << true << 40 << "LetterBox"
                              << "MP3";
    const QString WebM = QString::number(FormatIndex("WebM - VP9 + Opus (*.webm)"));
    QTest::newRow("a format chosen by quality")
        << QStringList{"Output%20Folder=/data/films", "ComboOutputFormat=" + WebM, "Overwrite=0", "DropDownItems=40",
                       "LetterBox=0"}
        << "WebM - VP9 + Opus (*.webm)" << false << 40 << "None"
        << "WEBM";
    // An out-of-range stored count lands on the spin box's bound: 99 reads back as 47 and 10 as
    // 26.
    QTest::newRow("drop-down above the range") << QStringList{"Output%20Folder=/data/films", "ComboOutputFormat=0",
                                                              "Overwrite=0", "DropDownItems=99", "LetterBox=0"}
                                               << AviFormat << false << 47 << "None"
                                               << "AVI";
    QTest::newRow("drop-down below the range") << QStringList{"Output%20Folder=/data/films", "ComboOutputFormat=0",
                                                              "Overwrite=0", "DropDownItems=10", "LetterBox=0"}
                                               << AviFormat << false << 26 << "None"
                                               << "AVI";
    // An index of -1 selects nothing, and the form falls back to AVI.
    QTest::newRow("no format chosen") << QStringList{"Output%20Folder=/data/films", "ComboOutputFormat=-1",
                                                     "Overwrite=0", "DropDownItems=27", "LetterBox=0"}
                                      << AviFormat << false << 27 << "None"
                                      << "AVI";
  }

  void storedValuesAreRestored() {
    QFETCH(QStringList, Stored);
    QFETCH(QString, Format);
    QFETCH(bool, Overwrite);
    QFETCH(int, DropDown);
    QFETCH(QString, LetterBox);
    QFETCH(QString, Extension);
    WriteSettingsFile(Stored);
    // Taken before Start, so the final comparison shows that the load rewrote nothing, even in the
    // rows whose file still holds 99 or 10.
    const QStringList Before = SettingsFileLines();
    Start();
    TTestForm& Form1 = *Program->Form1;
    TForm4& Form4 = *Program->Form4;
    QCOMPARE(Form1.EditOutputFolder->text(), QString("/data/films"));
    QCOMPARE(Form1.ComboOutputFormat->currentText(), Format);
    QCOMPARE(Form4.CheckBoxOverWrite->isChecked(), Overwrite);
    QCOMPARE(Form1.Overwrite(), Overwrite);  // what the queue reads for the output path
    QCOMPARE(Form4.SpinEdit1->value(), DropDown);
    QCOMPARE(Form1.ComboOutputFormat->maxVisibleItems(), DropDown);
    QCOMPARE(Form4.ComboLetterBox->currentText(), LetterBox);
    // The first showing selected the restored format: its extension and its setting lists.
    QCOMPARE(QString::fromStdString(Form1.Chooser().OutputExtension), Extension);
    // An index of -1 would mean the audio codec list was never filled for the restored format.
    QVERIFY(Form1.ComboAudioCodec->currentIndex() >= 0);
    QCOMPARE(SettingsFileLines(), Before);  // a complete load writes nothing
  }

  void unreadableValueEndsTheLoadAndAllFiveAreSaved_data() {
    QTest::addColumn<QStringList>("OverwriteLine");
    // An empty list leaves out the Overwrite line entirely.
    QTest::newRow("deleted") << QStringList();
    QTest::newRow("not a number") << QStringList{"Overwrite=abc"};
    QTest::newRow("not a whole number") << QStringList{"Overwrite=1.5"};
  }

  // Folder and format come before Overwrite in the load, so they are restored. DropDownItems=40
  // and LetterBox=1 are present in the file yet not restored, so the load stops at Overwrite, and
  // the save replaces them with 27 and 0.
  void unreadableValueEndsTheLoadAndAllFiveAreSaved() {
    QFETCH(QStringList, OverwriteLine);
    const int Mp3 = FormatIndex(Mp3Format);
    QStringList Stored{"Output%20Folder=/data/films", "ComboOutputFormat=" + QString::number(Mp3), "DropDownItems=40",
                       "LetterBox=1"};
    Stored << OverwriteLine;
    WriteSettingsFile(Stored);
    Start();
    // The values before the failure are restored, the later ones keep their defaults.
    QCOMPARE(Program->Form1->EditOutputFolder->text(), QString("/data/films"));
    QCOMPARE(Program->Form1->ComboOutputFormat->currentText(), Mp3Format);
    QVERIFY(!Program->Form4->CheckBoxOverWrite->isChecked());
    QCOMPARE(Program->Form4->SpinEdit1->value(), 27);
    QCOMPARE(Program->Form4->ComboLetterBox->currentIndex(), 0);
    QCOMPARE(SettingsFileLines(), SavedLines("/data/films", Mp3, 0, 27, 0));
  }

  void aspectChoiceGoesToTheWindowUntilTheNextFormatSelection() {
    Start();
    // The chooser's own aspect list, which the dialog's editable combo box writes into.
    TSettingList& Aspect = Program->Form1->Chooser().Lists.ComboAspectRatio;
    QComboBox& Combo = *Program->Form4->ComboAspectRatio4;
    QCOMPARE(Aspect.Text(), std::string("Original"));

    Combo.setCurrentIndex(2);
    QCOMPARE(Aspect.ItemIndex(), 2);
    // Typed text that is no item chooses none; typing an item's text chooses it.
    Combo.lineEdit()->clear();
    // keyClicks types one character at a time, so the list is matched again after each one.
    QTest::keyClicks(Combo.lineEdit(), "5:4");
    QCOMPARE(Aspect.ItemIndex(), -1);
    Combo.lineEdit()->clear();
    QTest::keyClicks(Combo.lineEdit(), "4:3 (Standard");
    QCOMPARE(Aspect.ItemIndex(), 1);
    QCOMPARE(Combo.count(), 3);  // typing adds no item

    Combo.setCurrentIndex(2);
    // Choosing a format resets the chooser's list to that format's choice, while the dialog keeps
    // index 2.
    ChooseFormat(*Program->Form1, WmvFormat);
    // The format's own choice replaces it for the next conversions; the dialog still shows it.
    QCOMPARE(Aspect.Text(), std::string("Original"));
    QCOMPARE(Combo.currentText(), QString("16:9 (Wide Screen)"));
  }

  void dropDownItemsResetsTheSettingLists() {
    Start();
    TTestForm& Form1 = *Program->Form1;
    ChooseFormat(Form1, WmvFormat);
    // WMV's default lists, taken right after selecting it, before two of them are changed.
    const QStringList Defaults = SettingListsState(Form1);
    Form1.ComboVideoBitrate->setCurrentIndex(0);
    Form1.ComboAudioChannels->setCurrentIndex(1);
    QVERIFY(SettingListsState(Form1) != Defaults);

    // Up raises the first-run default of 27 to 28.
    QTest::keyClick(Program->Form4->SpinEdit1, Qt::Key_Up);
    QCOMPARE(Program->Form4->SpinEdit1->value(), 28);
    // Changing the count rebuilds every setting list to the current format's defaults, without
    // changing the format.
    QCOMPARE(SettingListsState(Form1), Defaults);
    QCOMPARE(Form1.ComboOutputFormat->currentText(), WmvFormat);
    QCOMPARE(Form1.Queue().DropDownItems, 28);
    QCOMPARE(Form1.ComboOutputFormat->maxVisibleItems(), 28);
  }

  void menuShowsTheDialogsAndTheirButtonsCloseThem() {
    Start();
    struct TCase {
      QAction* Entry;
      QDialog* Dialog;
      QAbstractButton* Button;
    };
    const TCase Cases[] = {
        {Program->Form1->ActionAdditionalOptions, Program->Form4.get(), Program->Form4->ButtonDone},
        {Program->Form1->ActionAbout, Program->FormAbout.get(), Program->FormAbout->ButtonOK},
    };
    for (const TCase& Case : Cases) {
      bool ShownModal = false;
      // A zero timer runs inside the modal event loop that trigger starts, so the check sees the
      // dialog open. Clicking its button closes it and lets trigger return. Using the dialog as
      // the context drops the timer if the dialog is destroyed first.
      QTimer::singleShot(0, Case.Dialog, [&] {
        // Captured by reference; it stays alive because trigger returns only after the lambda has
        // run.
        ShownModal = Case.Dialog->isVisible() && QApplication::activeModalWidget() == Case.Dialog;
        QTest::mouseClick(Case.Button, Qt::LeftButton);
      });
      Case.Entry->trigger();  // returns once the dialog is closed
      // The window title names the failing dialog in the message.
      QVERIFY2(ShownModal, qPrintable(Case.Dialog->windowTitle()));
      QVERIFY(!Case.Dialog->isVisible());
    }
    QCOMPARE(Program->Form4->windowTitle(), QString("Additional Options"));
    QCOMPARE(Program->FormAbout->windowTitle(), QString("About"));
    QCOMPARE(Program->FormAbout->LabelProductName->text(), QString("Vantaro"));
    QVERIFY(Program->FormAbout->LabelProductName->font().bold());
    QCOMPARE(Program->FormAbout->LabelVersion->text(), QString("Version 4.0"));
  }

  // Tab walks the Additional Options as the eye reads them: each control lower, or on the same line
  // further right, than the one before, every control once, Done last.
  void additionalOptionsTabInTheirVisualOrder() {
    Start();
    TForm4& Form4 = *Program->Form4;
    QList<QWidget*> Visited;
    // The same timer trick runs the key presses while the dialog's modal loop is running.
    QTimer::singleShot(0, &Form4, [&] {
      if (!QTest::qWaitForWindowActive(&Form4)) return;
      Form4.ComboLetterBox->setFocus();
      Visited << Form4.focusWidget();
      // Nine Tabs after the starting control give the ten visits counted below.
      for (int Step = 0; Step < 9; ++Step) {
        QTest::keyClick(Form4.focusWidget(), Qt::Key_Tab);
        Visited << Form4.focusWidget();
      }
      QTest::mouseClick(Form4.ButtonDone, Qt::LeftButton);
    });
    Program->Form1->ActionAdditionalOptions->trigger();
    QCOMPARE(Visited.size(), 10);
    QCOMPARE(Visited.last(), static_cast<QWidget*>(Form4.ButtonDone));
    // Ten distinct pointers in ten visits prove that no control was reached twice.
    QCOMPARE(QSet<QWidget*>(Visited.begin(), Visited.end()).size(), 10);
    for (int Index = 1; Index < Visited.size(); ++Index) {
      const QPoint Before = Visited[Index - 1]->mapTo(&Form4, QPoint(0, 0));
      const QPoint After = Visited[Index]->mapTo(&Form4, QPoint(0, 0));
      // Tops less than 8 pixels apart count as one line. For example, tops at y 20 and 26 are the
      // same line, so the second must lie further right.
      const bool SameLine = std::abs(After.y() - Before.y()) < 8;
      QVERIFY2(SameLine ? After.x() > Before.x() : After.y() > Before.y(),
               qPrintable(Visited[Index - 1]->objectName() + " then " + Visited[Index]->objectName()));
    }
  }

  void closeSavesAndExitDoesNot() {
    // The file starts with known old values, so the Exit check can show that they were left
    // untouched.
    WriteSettingsFile(SavedLines("/old", 0, 0, 27, 0));
    Start();
    TTestForm& Form1 = *Program->Form1;
    TForm4& Form4 = *Program->Form4;
    ChooseOutputFolder(Form1, "/data/new films");
    ChooseFormat(Form1, Mp3Format);
    QTest::mouseClick(Form4.CheckBoxOverWrite, Qt::LeftButton);
    QVERIFY(Form1.Overwrite());
    Form4.SpinEdit1->setValue(33);
    Form4.ComboLetterBox->setCurrentIndex(1);
    QCOMPARE(Form4.SpinSimultaneous->value(), 1);  // nothing kept: one at a time
    // The maximum is used so the saved value differs from the default of 1.
    const int Simultaneous = Form4.SpinSimultaneous->maximum();
    Form4.SpinSimultaneous->setValue(Simultaneous);
    // "Keep titles and authors" is on until the user turns it off; the queue reads it per row.
    QVERIFY(Form4.CheckBoxKeepTags->isChecked());
    QVERIFY(Form1.KeepTags());
    QTest::mouseClick(Form4.CheckBoxKeepTags, Qt::LeftButton);
    QVERIFY(!Form1.KeepTags());
    // "Skip files already converted" is off until the user turns it on.
    QVERIFY(!Form4.CheckBoxSkipExisting->isChecked());
    QVERIFY(!Form1.SkipExisting());
    QTest::mouseClick(Form4.CheckBoxSkipExisting, Qt::LeftButton);
    QVERIFY(Form1.SkipExisting());
    // "Check each output by decoding it" is on until the user turns it off.
    QVERIFY(Form4.CheckBoxCheckOutputs->isChecked());
    QVERIFY(Form1.CheckOutputs());
    QTest::mouseClick(Form4.CheckBoxCheckOutputs, Qt::LeftButton);
    QVERIFY(!Form1.CheckOutputs());
    // "Write a report beside the outputs" is off until the user turns it on.
    QVERIFY(!Form4.CheckBoxWriteReport->isChecked());
    QVERIFY(!Form1.WriteReport());
    QTest::mouseClick(Form4.CheckBoxWriteReport, Qt::LeftButton);
    QVERIFY(Form1.WriteReport());

    // "Exit" ends the program without the close steps: nothing is saved.
    Form1.ActionExit->trigger();
    QCOMPARE(SettingsFileLines(), SavedLines("/old", 0, 0, 27, 0));

    // close returns true once the window accepts the close, and by then the file holds the five
    // values plus the five extra keys.
    QVERIFY(Form1.close());
    QStringList Saved = SavedLines("/data/new films", FormatIndex(Mp3Format), 1, 33, 1)
                        << "Simultaneous=" + QString::number(Simultaneous) << "KeepTags=0"
                        << "SkipExisting=1"
                        << "CheckOutputs=0"
                        << "WriteReport=1";
    // SavedLines was sorted, but the appended lines are not, so the whole list is sorted again.
    Saved.sort();
    QCOMPARE(SettingsFileLines(), Saved);

    // The next run shows them again.
    Program.reset();
    Start();
    QCOMPARE(Program->Form1->EditOutputFolder->text(), QString("/data/new films"));
    QCOMPARE(Program->Form1->ComboOutputFormat->currentText(), Mp3Format);
    QVERIFY(Program->Form4->CheckBoxOverWrite->isChecked());
    QCOMPARE(Program->Form4->SpinEdit1->value(), 33);
    QCOMPARE(Program->Form4->ComboLetterBox->currentIndex(), 1);
    QCOMPARE(Program->Form4->SpinSimultaneous->value(), Simultaneous);
    QVERIFY(!Program->Form4->CheckBoxKeepTags->isChecked());
    QVERIFY(!Program->Form1->KeepTags());
    QVERIFY(Program->Form4->CheckBoxSkipExisting->isChecked());
    QVERIFY(Program->Form1->SkipExisting());
    QVERIFY(!Program->Form4->CheckBoxCheckOutputs->isChecked());
    QVERIFY(!Program->Form1->CheckOutputs());
    QVERIFY(Program->Form4->CheckBoxWriteReport->isChecked());
    QVERIFY(Program->Form1->WriteReport());
  }

  void helpMenuAndAboutLinksOpenThroughTheDesktop() {
    Start();
    // Recorder lives across tests, so addresses recorded earlier are dropped first.
    Recorder.Opened.clear();
    Program->Form1->ActionOpenHelpFile->trigger();
    Program->Form1->ActionVisitWebsite->trigger();
    // The About box's links, clicked where their text is.
    Program->FormAbout->show();
    QVERIFY(QTest::qWaitForWindowExposed(Program->FormAbout.get()));
    for (QLabel* Link : {Program->FormAbout->LabelWebsite, Program->FormAbout->LabelSupport})
      QTest::mouseClick(Link, Qt::LeftButton, {}, QPoint(4, Link->height() / 2));
    Program->FormAbout->close();

    // In call order: the help file, the website from the menu, the website link, and the support
    // mail link.
    QCOMPARE(Recorder.Opened.size(), 4);
    QVERIFY(Recorder.Opened[0].isLocalFile());
    QCOMPARE(QFileInfo(Recorder.Opened[0].toLocalFile()).fileName(), QString("help.html"));
    QCOMPARE(Recorder.Opened[1], WebsiteUrl());
    QVERIFY(Recorder.Opened[1].scheme().startsWith("http"));
    QCOMPARE(Recorder.Opened[2], WebsiteUrl());
    QCOMPARE(Recorder.Opened[3].scheme(), QString("mailto"));
    QCOMPARE(Recorder.Opened[3], SupportMailUrl());
  }

  // The guide names every entry of the window's menus and every switch of its options, so that none
  // is there without a word on what it does.
  void theGuideNamesEveryMenuEntryAndSwitch() {
    Start();
    QFile Guide(VANTARO_HELP_FILE);
    QVERIFY(Guide.open(QIODevice::ReadOnly));
    QString Text = QString::fromUtf8(Guide.readAll());
    // Tags are removed, the two entities used are decoded, and whitespace runs are collapsed, so a
    // name broken across lines in the HTML still matches.
    Text.remove(QRegularExpression("<[^>]*>"));
    Text.replace("&rarr;", "→").replace("&amp;", "&").replace(QRegularExpression("\\s+"), " ");
    QStringList Named;
    const TForm1& Form1 = *Program->Form1;
    for (const QMenu* Menu : {Form1.MenuFile, Form1.MenuOptions, Form1.MenuHelp, Form1.PopupMenu1})
      for (const QAction* Entry : Menu->actions())
        if (!Entry->isSeparator()) Named << Entry->text();
    // Every check box in the Additional Options dialog counts as a switch.
    for (const QCheckBox* Switch : Program->Form4->findChildren<QCheckBox*>()) Named << Switch->text();
    QStringList Missing;
    for (QString Name : Named) {
      // Drops the '&' shortcut markers and a trailing "..." so the text matches the guide's
      // wording, compared without regard to case.
      Name.remove('&');
      if (Name.endsWith("...")) Name.chop(3);
      if (!Text.contains(Name, Qt::CaseInsensitive)) Missing << Name;
    }
    QVERIFY2(Missing.isEmpty(), qPrintable("not in the guide: " + Missing.join(", ")));
  }

  void helpFileBesideTheProgramFirstThenInstalled() {
    // Bin stands for the program's folder, and the installed copy is expected under the same
    // prefix at share/vantaro.
    QTemporaryDir Prefix;
    QVERIFY(Prefix.isValid());
    const QString Bin = Prefix.filePath("bin");
    const QString Installed = Prefix.filePath("share/vantaro/help.html");
    QVERIFY(QDir().mkpath(Bin));
    QCOMPARE(HelpFilePath(Bin), Bin + "/help.html");  // neither: the browser says it is missing

    QVERIFY(QDir().mkpath(Prefix.filePath("share/vantaro")));
    // Opening for writing creates an empty file; the temporary QFile closes it at the end of the
    // statement.
    QVERIFY(QFile(Installed).open(QIODevice::WriteOnly));
    QCOMPARE(HelpFilePath(Bin), Installed);

    QVERIFY(QFile(Bin + "/help.html").open(QIODevice::WriteOnly));
    // Once both exist, the copy beside the program wins over the installed one.
    QCOMPARE(HelpFilePath(Bin), Bin + "/help.html");
  }
};

int main(int argc, char* argv[]) {
  // Never the user's own settings: the file goes to a private configuration folder, set before
  // anything reads the settings location.
  QTemporaryDir ConfigHome;
  // Exits with 1, running no test, when no private folder can be made, so the user's own file is
  // never touched.
  if (!ConfigHome.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", ConfigHome.path().toLocal8Bit());
  QApplication App(argc, argv);
  TSettingsTest Test;
  // ConfigHome, and the settings file inside it, is removed when main returns, after all tests
  // have run.
  return QTest::qExec(&Test, argc, argv);
}

#include "SettingsTest.moc"
