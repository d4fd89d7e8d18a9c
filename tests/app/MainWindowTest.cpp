// The main window driven the way a person uses it: clicks on its buttons, choices in its lists,
// and the file list's cells read back as a screen reader reads them.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "FileListModel.h"
#include "FormatComboBox.h"
#include "KeptList.h"
#include "TestForm.h"

namespace {

const QString Separator = QStringLiteral("              -----------------------------------------");
const QString AviFormat = QStringLiteral("AVI - Audio Video Interleave (*.avi)");
const QString Mp3Format = QStringLiteral("MP3 - Mpeg Layer3 Audio (*.mp3)");
const QString WmvFormat = QStringLiteral("WMV - Windows Media Video (*.wmv)");
const char* const Sample = "rv30-cook-176x144.rm";
const char* const Damaged = "headers-only.rm";

QStringList ItemsOf(const QComboBox& Combo) {
  QStringList Items;
  for (int I = 0; I < Combo.count(); ++I) Items << Combo.itemText(I);
  return Items;
}

// Every setting list's items and choice, to tell whether any of them changed.
QStringList SettingListsState(TForm1& Form) {
  QStringList State;
  for (QComboBox* Combo :
       {Form.ComboVideoBitrate, Form.ComboVideoCodec, Form.ComboVideoSize, Form.ComboVideoFramerate,
        Form.ComboAudioBitrate, Form.ComboAudioCodec, Form.ComboAudioChannels, Form.ComboSamplingRate})
    State << Combo->objectName() + "=" + ItemsOf(*Combo).join('|') + "@" + QString::number(Combo->currentIndex());
  return State;
}

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TTestForm> Form;

  std::unique_ptr<TTestForm> ShownForm() {
    auto Shown = std::make_unique<TTestForm>();
    if (!Shown->LoadLibraries()) return nullptr;
    Shown->show();
    if (!QTest::qWaitForWindowExposed(Shown.get())) return nullptr;
    return Shown;
  }

 private slots:
  void init() {
    Form = ShownForm();
    QVERIFY(Form);
  }

  void cleanup() { Form.reset(); }

  void firstShowingFillsTheListsForTheChosenFormat() {
    QCOMPARE(Form->windowTitle(), QString("Vantaro"));
    QCOMPARE(Form->ComboOutputFormat->count(), 49);
    QCOMPARE(Form->ComboOutputFormat->currentText(), AviFormat);
    QCOMPARE(Form->Chooser().OutputExtension, std::string("AVI"));
    QVERIFY(Form->ComboVideoCodec->count() > 0);
    QVERIFY(Form->ComboVideoCodec->currentIndex() >= 0);
    QCOMPARE(Form->ComboAudioChannels->currentText(), QString("Stereo"));
    QCOMPARE(Form->LabelVolume->text(), QString("100%"));
    QCOMPARE(Form->VolumeValue(), 255);
    QCOMPARE(Form->LabelReady->text(), QString("Ready"));
  }

  // The real open dialog, as "Add File" shows it: the RealMedia filter first, RealAudio beside it.
  void openDialogOffersRealMediaThenRealAudio() {
    QStringList Filters;
    QTimer::singleShot(0, [&Filters] {
      auto* const Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!Dialog) return;
      Filters = Dialog->nameFilters();
      Dialog->reject();
    });
    QVERIFY(Form->TForm1::ChooseFiles().empty());
    QCOMPARE(Filters, (QStringList{"All Supported Files (*.rm *.rmvb *.ram)", "RealAudio Files (*.ra)"}));
  }

  // The "Progress" cell's bar is drawn from the percentage the queue gave, never read back from text.
  void progressCellGivesItsPercentageAsANumber() {
    TFileList& Files = Form->Queue().Files;
    Files.Append(TFileRow{});
    const QModelIndex Progress = Form->FileListModel().index(0, fcProgress);
    const auto Percent = [&Progress] { return Progress.data(TFileListModel::ProgressPercentRole); };
    QVERIFY(!Percent().isValid());
    Files.SetProgressPercent(0, 42);
    QCOMPARE(Percent(), QVariant(42));
    QCOMPARE(Progress.data().toString(), QString("42%"));
    Files.SetCell(0, fcProgress, "Done");
    QVERIFY(!Percent().isValid());
    Files.SetProgressPercent(0, 0);
    QCOMPARE(Percent(), QVariant(0));
    Files.EmptyColumn(fcProgress);
    QVERIFY(!Percent().isValid());
    QVERIFY(!Form->FileListModel().index(0, fcFrames).data(TFileListModel::ProgressPercentRole).isValid());
  }

  // A "Done" whose output is short carries a warning mark, and its reason as the cell's tooltip and
  // accessible description; a plain "Done" carries neither.
  void shortOutputsDoneCellWarns() {
    TFileList& Files = Form->Queue().Files;
    Files.Append(TFileRow{});
    const QModelIndex Progress = Form->FileListModel().index(0, fcProgress);
    Files.SetCell(0, fcProgress, "Done");
    QVERIFY(!Progress.data(Qt::DecorationRole).isValid());
    QVERIFY(!Progress.data(Qt::ToolTipRole).isValid());
    const std::string Warning = "The output holds 3:12 of 4:00; the input ended early or is damaged";
    Files.SetWarning(0, Warning);
    QVERIFY(!Progress.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(Progress.data(Qt::ToolTipRole).toString(), QString::fromStdString(Warning));
    QCOMPARE(Progress.data(Qt::AccessibleDescriptionRole).toString(), QString::fromStdString(Warning));

    // The mark goes at the cell's left edge and "Done" stays where a plain "Done" is: the two rows'
    // words cover the same columns of pixels.
    Files.Append(TFileRow{});
    Files.SetCell(1, fcProgress, "Done");
    Form->ListView1->clearSelection();
    const QImage Shown = Form->ListView1->viewport()->grab().toImage();
    const auto WordColumns = [&](int Row) {
      const QRect Cell = Form->ListView1->visualRect(Form->FileListModel().index(Row, fcProgress));
      const QColor Background = Shown.pixelColor(Cell.right() - 3, Cell.center().y());
      int First = -1, Last = -1;
      for (int X = Cell.left() + 22; X < Cell.right() - 1; ++X)
        for (int Y = Cell.top() + 2; Y < Cell.bottom() - 1; ++Y)
          if (std::abs(Shown.pixelColor(X, Y).lightness() - Background.lightness()) > 80) {
            if (First < 0) First = X;
            Last = X;
          }
      return std::make_pair(First, Last);
    };
    const auto Warned = WordColumns(0), Plain = WordColumns(1);
    QVERIFY(Plain.first > 0);
    QVERIFY2(std::abs(Warned.first - Plain.first) <= 1 && std::abs(Warned.second - Plain.second) <= 1,
             qPrintable(QString("warned %1-%2, plain %3-%4")
                            .arg(Warned.first)
                            .arg(Warned.second)
                            .arg(Plain.first)
                            .arg(Plain.second)));
  }

  // The "File Name" cell's tooltip: the whole path, and the file's own title and author when it has
  // them (what a screen reader reads as the cell's description too).
  void fileNameTooltipShowsTheFilesTitleAndAuthor() {
    AddFiles(*Form, {RealMedia("dnet-mono-11k.ra").toStdString(), RealMedia(Sample).toStdString(),
                     RealMedia("cook-44k-event.rm").toStdString()});
    QCOMPARE(Form->Queue().Files.Count(), 3);
    const auto Tip = [this](int Row, int Role) {
      return Form->FileListModel().index(Row, fcFileName).data(Role).toString();
    };
    QCOMPARE(Tip(0, Qt::ToolTipRole),
             RealMedia("dnet-mono-11k.ra") + "\nTitle: Temptation Rag\nAuthor: Prince's Military Band");
    // Untagged, or a copyright alone: the path only.
    QCOMPARE(Tip(1, Qt::ToolTipRole), RealMedia(Sample));
    QCOMPARE(Tip(2, Qt::ToolTipRole), RealMedia("cook-44k-event.rm"));
    // A screen reader reads the cell's text, the path, first: its description says the rest only.
    QCOMPARE(Tip(0, Qt::AccessibleDescriptionRole), QString("Title: Temptation Rag\nAuthor: Prince's Military Band"));
    QCOMPARE(Tip(1, Qt::AccessibleDescriptionRole), QString());
    // Only the first column has it.
    QVERIFY(Form->FileListModel().index(0, fcDuration).data(Qt::ToolTipRole).isNull());

    // A skipped row says which file made it skip.
    Form->Queue().Files.SetOutputPath(1, "/out/rv30-cook-176x144.avi");
    Form->Queue().Files.SetCell(1, fcProgress, "Skipped");
    for (int Role : {int(Qt::ToolTipRole), int(Qt::AccessibleDescriptionRole)})
      QCOMPARE(Form->FileListModel().index(1, fcProgress).data(Role).toString(),
               QString("Already converted: /out/rv30-cook-176x144.avi"));
  }

  void volumeTrackBarFollowsItsTable() {
    QTest::keyClick(Form->TrackBar1, Qt::Key_Up);  // towards the top: louder
    QCOMPARE(Form->TrackBar1->value(), 4);
    QCOMPARE(Form->LabelVolume->text(), QString("120%"));
    QCOMPARE(Form->VolumeValue(), 300);
    QTest::keyClick(Form->TrackBar1, Qt::Key_End);
    QCOMPARE(Form->LabelVolume->text(), QString("0%"));
    QCOMPARE(Form->VolumeValue(), 1);
  }

  void everyControlHasAnAccessibleName() {
    QStringList Unnamed;
    for (QWidget* Widget : Form->findChildren<QWidget*>()) {
      const bool IsControl = qobject_cast<QAbstractButton*>(Widget) || qobject_cast<QComboBox*>(Widget) ||
                             qobject_cast<QLineEdit*>(Widget) || qobject_cast<QSlider*>(Widget) ||
                             qobject_cast<QTreeView*>(Widget) || qobject_cast<QProgressBar*>(Widget);
      if (!IsControl || Widget->objectName().startsWith("qt_")) continue;
      const auto* Button = qobject_cast<QAbstractButton*>(Widget);
      if (Widget->accessibleName().isEmpty() && !(Button && !Button->text().isEmpty()))
        Unnamed << Widget->metaObject()->className() + QString(" ") + Widget->objectName();
    }
    QVERIFY2(Unnamed.isEmpty(), qPrintable(Unnamed.join(", ")));
    QCOMPARE(Form->ListView1->accessibleName(), QString("Files"));
    QCOMPARE(Form->ButtonStop->accessibleName(), QString("Stop Preview"));
    QCOMPARE(Form->ButtonStopConvert->accessibleName(), QString("Stop"));
  }

  void separatorPutsThePreviousEntryBack() {
    AddFiles(*Form, {RealMedia(Sample).toStdString()});
    ChooseFormat(*Form, Mp3Format);
    QCOMPARE(Cell(*Form, 0, fcOutput), QString("MP3"));
    // The user's own choice in a setting list must survive the separator.
    Form->ComboAudioBitrate->setCurrentIndex(0);
    const QStringList ListsBefore = SettingListsState(*Form);
    const int Mp3Index = Form->ComboOutputFormat->currentIndex();

    for (int Index = 0; Index < Form->ComboOutputFormat->count(); ++Index) {
      if (Form->ComboOutputFormat->itemText(Index) != Separator) continue;
      Form->ComboOutputFormat->setCurrentIndex(Index);
      QCOMPARE(Form->ComboOutputFormat->currentIndex(), Mp3Index);
      QCOMPARE(SettingListsState(*Form), ListsBefore);
      QCOMPARE(Cell(*Form, 0, fcOutput), QString("MP3"));
      QCOMPARE(Form->Chooser().OutputExtension, std::string("MP3"));
    }
  }

  // Every format is reached with the arrows, from the first to the last and back: the separators
  // between the groups are stepped over, not chosen.
  void formatListArrowsReachEveryFormat() {
    QComboBox& Formats = *Form->ComboOutputFormat;
    QStringList Expected;
    for (int Index = 0; Index < Formats.count(); ++Index)
      if (Formats.itemText(Index) != Separator) Expected << Formats.itemText(Index);
    QCOMPARE(Formats.currentText(), Expected.first());
    Formats.setFocus();
    QStringList Seen{Formats.currentText()};
    for (int Step = 1; Step < Expected.size(); ++Step) {
      QTest::keyClick(&Formats, Qt::Key_Down);
      Seen << Formats.currentText();
    }
    QCOMPARE(Seen, Expected);
    QTest::keyClick(&Formats, Qt::Key_Down);  // the last: nothing further
    QCOMPARE(Formats.currentText(), Expected.last());
    QCOMPARE(Form->Chooser().OutputExtension, std::string("OPUS"));  // the window followed the keys
    QStringList Back{Formats.currentText()};
    for (int Step = 1; Step < Expected.size(); ++Step) {
      QTest::keyClick(&Formats, Qt::Key_Up);
      Back.prepend(Formats.currentText());
    }
    QCOMPARE(Back, Expected);
  }

  // Delete removes the selected row as "Remove" does; Shift+F10 opens the row menu as the Menu key
  // does; Left and Right move between the row's cells.
  void deleteShiftF10AndArrowsWorkInTheList() {
    AddFiles(*Form,
             {RealMedia(Sample).toStdString(), RealMedia(Damaged).toStdString(), RealMedia(Sample).toStdString()});
    QTreeView& List = *Form->ListView1;
    List.setFocus();
    List.setCurrentIndex(Form->FileListModel().index(1, fcFileName));
    QTest::keyClick(&List, Qt::Key_Delete);
    QCOMPARE(Form->FileListModel().rowCount(), 2);
    QCOMPARE(Cell(*Form, 1, fcFileName), RealMedia(Sample));

    QVERIFY(!Form->PopupMenu1->isVisible());
    QTest::keyClick(&List, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(Form->PopupMenu1->isVisible());
    Form->PopupMenu1->close();

    // Left and Right go from cell to cell of the selected row, and stop at its ends.
    List.setCurrentIndex(Form->FileListModel().index(1, fcFileName));
    QTest::keyClick(&List, Qt::Key_Right);
    QCOMPARE(List.currentIndex(), Form->FileListModel().index(1, fcFileName + 1));
    for (int Step = 0; Step < fcColumnCount; ++Step) QTest::keyClick(&List, Qt::Key_Right);
    QCOMPARE(List.currentIndex().column(), fcColumnCount - 1);
    QTest::keyClick(&List, Qt::Key_Left);
    QCOMPARE(List.currentIndex().column(), fcColumnCount - 2);
    QCOMPARE(Form->SelectedRow(), 1);
  }

  void formatChangeRewritesEveryOutputCell() {
    AddFiles(*Form, {RealMedia(Sample).toStdString(), RealMedia(Damaged).toStdString()});
    QCOMPARE(Form->FileListModel().rowCount(), 2);
    QCOMPARE(Cell(*Form, 0, fcOutput), QString("AVI"));
    QCOMPARE(Cell(*Form, 1, fcOutput), QString());
    QCOMPARE(Cell(*Form, 1, fcProgress), QString("Error"));

    ChooseFormat(*Form, WmvFormat);
    QCOMPARE(Cell(*Form, 0, fcOutput), QString("WMV"));
    QCOMPARE(Cell(*Form, 1, fcOutput), QString("WMV"));
    QCOMPARE(Cell(*Form, 1, fcProgress), QString("Error"));
  }

  void formatListOpensWithTheDropDownSetting() {
    Form->Queue().DropDownItems = 12;
    Form->ComboOutputFormat->showPopup();
    QCOMPARE(Form->ComboOutputFormat->maxVisibleItems(), 12);
    // The opened list shows that many entries, not all 49.
    const QAbstractItemView& View = *Form->ComboOutputFormat->view();
    QTRY_VERIFY(View.isVisible());
    const int Shown = View.viewport()->height() / View.sizeHintForRow(0);
    QVERIFY2(Shown >= 11 && Shown <= 12, qPrintable(QString::number(Shown)));
    Form->ComboOutputFormat->hidePopup();
  }

  void listCommandsReachTheRows() {
    AddFiles(*Form,
             {RealMedia(Sample).toStdString(), RealMedia(Damaged).toStdString(), RealMedia(Sample).toStdString()});
    QCOMPARE(Form->FileListModel().rowCount(), 3);
    QCOMPARE(Form->FileListModel().index(2, fcFileName).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    // A click on its name selects the second row; the space bar unchecks it.
    QTreeView& List = *Form->ListView1;
    const QRect NameCell = List.visualRect(Form->FileListModel().index(1, fcFileName));
    QTest::mouseClick(List.viewport(), Qt::LeftButton, {}, NameCell.center());
    QCOMPARE(Form->SelectedRow(), 1);
    QTest::keyClick(&List, Qt::Key_Space);
    QVERIFY(!Form->Queue().Files.Row(1).Checked);

    Form->ActionCheckAll->trigger();
    QVERIFY(Form->Queue().Files.Row(1).Checked);
    Form->ActionUncheckAll->trigger();
    for (int Row = 0; Row < 3; ++Row)
      QCOMPARE(Form->FileListModel().index(Row, fcFileName).data(Qt::CheckStateRole).value<Qt::CheckState>(),
               Qt::Unchecked);

    QTest::mouseClick(Form->ButtonRemove, Qt::LeftButton);
    QCOMPARE(Form->FileListModel().rowCount(), 2);
    QCOMPARE(Cell(*Form, 1, fcFileName), RealMedia(Sample));
    QCOMPARE(Cell(*Form, 1, fcOutput), QString("AVI"));

    QTest::mouseClick(Form->ButtonClear, Qt::LeftButton);
    QCOMPARE(Form->FileListModel().rowCount(), 0);
    QCOMPARE(Form->FileDialogs, 1);

    // The menu entries do what their buttons do.
    Form->ActionGoConvert->trigger();
    QCOMPARE(Form->Messages, std::vector<std::string>{"Please Add Files To Convert!"});
    Form->ActionAddFile->trigger();
    QCOMPARE(Form->FileDialogs, 2);
  }

  void foldersAddTheirRealMediaFilesInPathOrder() {
    QTemporaryDir Tree;
    QVERIFY(Tree.isValid());
    const QDir Root(Tree.path());
    for (const char* Name : {"b/deep/z.RMVB", "b/c.ra", "a/y.Rm", "x.rm", "notes.txt"}) {
      const QString Path = Root.filePath(Name);
      QVERIFY(QDir().mkpath(QFileInfo(Path).path()));
      QFile File(Path);
      QVERIFY(File.open(QIODevice::WriteOnly));
      File.write("x");
    }
    const QStringList Expected = {Root.filePath("a/y.Rm"), Root.filePath("b/c.ra"), Root.filePath("b/deep/z.RMVB"),
                                  Root.filePath("x.rm")};
    const auto Names = [this] {
      QStringList Names;
      for (int Row = 0; Row < Form->FileListModel().rowCount(); ++Row) Names << Cell(*Form, Row, fcFileName);
      return Names;
    };

    // "Add Folder" in the File menu and in the popup menu; a cancelled dialog adds nothing.
    Form->ActionAddFolder->trigger();
    QCOMPARE(Form->FileListModel().rowCount(), 0);
    Form->FolderToAdd = Tree.path();
    Form->ActionAddFolder->trigger();
    QCOMPARE(Names(), Expected);
    Form->ActionPopupAddFolder->trigger();
    QCOMPARE(Names(), Expected + Expected);

    // A folder and a file dropped onto the list.
    QTest::mouseClick(Form->ButtonClear, Qt::LeftButton);
    QMimeData Dropped;
    Dropped.setUrls({QUrl::fromLocalFile(Root.filePath("b")), QUrl::fromLocalFile(Root.filePath("x.rm"))});
    QWidget* const Viewport = Form->ListView1->viewport();
    const QPoint Where = Viewport->rect().center();
    QDragEnterEvent Enter(Where, Qt::CopyAction, &Dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Viewport, &Enter);
    QVERIFY(Enter.isAccepted());
    QDropEvent Drop(Where, Qt::CopyAction, &Dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Viewport, &Drop);
    QVERIFY(Drop.isAccepted());
    QTRY_COMPARE(Names(),
                 QStringList({Root.filePath("b/c.ra"), Root.filePath("b/deep/z.RMVB"), Root.filePath("x.rm")}));
    // The files that were not media show "Error".
    QCOMPARE(Cell(*Form, 0, fcProgress), QString("Error"));
  }

  void showLogShowsTheSelectedRowsLines() {
    AddFiles(*Form, {RealMedia(Sample).toStdString(), RealMedia(Sample).toStdString()});
    Form->Queue().Files.AppendLog(1, "first line");
    Form->Queue().Files.AppendLog(1, "second line");
    QTreeView& List = *Form->ListView1;
    QTest::mouseClick(List.viewport(), Qt::LeftButton, {},
                      List.visualRect(Form->FileListModel().index(1, fcFileName)).center());
    QCOMPARE(Form->SelectedRow(), 1);
    Form->ActionShowLog->trigger();
    QPlainTextEdit* Text = nullptr;
    QTRY_VERIFY((Text = Form->findChild<QPlainTextEdit*>("LogText")) != nullptr);
    QCOMPARE(Text->toPlainText(), QString("first line\nsecond line"));
    QVERIFY(Text->isReadOnly());
    QVERIFY(Text->window()->isVisible());
    Text->window()->close();
  }

  void convertingLocksTheControlsAndRefusesToClose() {
    QTemporaryDir Output;
    QVERIFY(Output.isValid());
    AddFiles(*Form, {RealMedia(Sample).toStdString()});
    ChooseOutputFolder(*Form, Output.path());
    QCOMPARE(Form->EditOutputFolder->text(), Output.path());

    // Pressed by keys: the focus goes to Stop for the run, not to the folder's text.
    Form->ButtonConvert->setFocus();
    QTest::keyClick(Form->ButtonConvert, Qt::Key_Space);
    QVERIFY(Form->Queue().Converting());
    QCOMPARE(Form->focusWidget(), Form->ButtonStopConvert);
    // The title carries the run's share while it converts, and the list has a "Time Left" column.
    QVERIFY2(Form->windowTitle().startsWith("Vantaro - "), qPrintable(Form->windowTitle()));
    QCOMPARE(Form->FileListModel().headerData(fcTimeLeft, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("Time Left"));

    const QList<QWidget*> Locked = {Form->ButtonAddFile,     Form->ButtonRemove,      Form->ButtonClear,
                                    Form->ButtonConvert,     Form->ComboOutputFormat, Form->ComboVideoBitrate,
                                    Form->ComboVideoCodec,   Form->ComboVideoSize,    Form->ComboVideoFramerate,
                                    Form->ComboAudioBitrate, Form->ComboAudioCodec,   Form->ComboAudioChannels,
                                    Form->ComboSamplingRate, Form->TrackBar1};
    const QList<QWidget*> Usable = {Form->ButtonStopConvert, Form->ButtonBrowseForFolder,
                                    Form->ButtonPlay,        Form->ButtonPause,
                                    Form->ButtonStop,        Form->ListView1};
    const QList<QMenu*> Menus = {Form->MenuFile, Form->MenuOptions, Form->MenuHelp};
    for (QWidget* Control : Locked) QVERIFY2(!Control->isEnabled(), qPrintable(Control->objectName()));
    for (QWidget* Control : Usable) QVERIFY2(Control->isEnabled(), qPrintable(Control->objectName()));
    for (QMenu* Menu : Menus) QVERIFY2(!Menu->menuAction()->isEnabled(), qPrintable(Menu->objectName()));
    QCOMPARE(Form->ListView1->contextMenuPolicy(), Qt::PreventContextMenu);

    // The folder button opens no dialog while converting, and the window stays open.
    QTest::mouseClick(Form->ButtonBrowseForFolder, Qt::LeftButton);
    QCOMPARE(Form->FolderDialogs, 1);
    QVERIFY(!Form->close());
    QVERIFY(Form->isVisible());
    QVERIFY(Form->Messages.empty());

    QTRY_VERIFY_WITH_TIMEOUT(!Form->Messages.empty(), 120000);
    QCOMPARE(Form->Messages, std::vector<std::string>{"All Conversions Completed"});
    QCOMPARE(Cell(*Form, 0, fcProgress), QString("Done"));
    QVERIFY(QFileInfo(QDir(Output.path()).filePath("rv30-cook-176x144.avi")).size() > 0);
    QCOMPARE(Form->ProgressBar1->value(), 0);
    QVERIFY(Form->LabelStatus->text().startsWith("File Size : "));
    QCOMPARE(Form->windowTitle(), QString("Vantaro"));
    // Not on the folder's text, where a locked control used to send it.
    QVERIFY(Form->focusWidget() != Form->EditOutputFolder);

    for (QWidget* Control : Locked + Usable) QVERIFY2(Control->isEnabled(), qPrintable(Control->objectName()));
    for (QMenu* Menu : Menus) QVERIFY2(Menu->menuAction()->isEnabled(), qPrintable(Menu->objectName()));
    QCOMPARE(Form->ListView1->contextMenuPolicy(), Qt::CustomContextMenu);
    // The run's figure goes with the last row.
    QTest::mouseClick(Form->ButtonClear, Qt::LeftButton);
    QCOMPARE(Form->LabelStatus->text(), QString());
    QVERIFY(Form->close());
  }

  // Convert pressed by keys: the focus waits on Stop during the run, and comes back to Convert.
  void focusStaysWithThePersonThroughARun() {
    QTemporaryDir Output;
    AddFiles(*Form, {RealMedia(Sample).toStdString()});
    ChooseOutputFolder(*Form, Output.path());
    Form->ButtonConvert->setFocus();
    QTest::keyClick(Form->ButtonConvert, Qt::Key_Space);
    QCOMPARE(Form->focusWidget(), Form->ButtonStopConvert);
    QTRY_VERIFY_WITH_TIMEOUT(!Form->Messages.empty(), 120000);
    QCOMPARE(Form->focusWidget(), Form->ButtonConvert);
  }

  // The queue breaks a message's lines with "\n\r"; a message box shows one line break for it.
  void messageLinesBreakOnce() {
    QCOMPARE(
        MessageBoxText(TConversionQueue::MissingFolderText("/gone")),
        QString(
            "The output folder \"/gone\"\ndoes not exist or has been deleted!\nPlease choose a new output folder."));
  }
  // The kept list comes back as it was, "Clear" empties it, and a damaged one is set aside with a word
  // in the status bar while the window starts empty.
  void keptFileListComesBackAndClearEmptiesIt() {
    QTemporaryDir State;
    const std::string Path = QDir(State.path()).filePath("file-list").toStdString();
    TFileRow Finished;
    Finished.FileName = RealMedia(Sample).toStdString();
    Finished.Checked = false;
    Finished.Progress = "Done";
    Finished.OutputPath = QDir(State.path()).filePath("first.avi").toStdString();
    TFileRow Converting = Finished;
    Converting.Checked = true;
    Converting.Progress = "42%";
    Converting.ProgressPercent = 42;
    Converting.OutputPath = QDir(State.path()).filePath("second.avi").toStdString();
    QVERIFY(TKeptList(Path).Save({Finished, Converting}));

    Form->KeepFileList(Path);
    QCOMPARE(Form->FileListModel().rowCount(), 2);
    QCOMPARE(Cell(*Form, 0, fcProgress), QString("Done"));
    QCOMPARE(Cell(*Form, 1, fcProgress), QString());
    QCOMPARE(Form->FileListModel().index(0, fcFileName).data(Qt::CheckStateRole).value<Qt::CheckState>(),
             Qt::Unchecked);
    QTest::mouseClick(Form->ButtonClear, Qt::LeftButton);
    QCOMPARE(Form->FileListModel().rowCount(), 0);
    QVERIFY(TKeptList(Path).Load().empty());

    QFile Garbled(QString::fromStdString(Path));
    QVERIFY(Garbled.open(QIODevice::WriteOnly));
    Garbled.write("Vantaro file list 1\nhalf a r");
    Garbled.close();
    Form = ShownForm();
    QVERIFY(Form);
    const QRect ProgressBar = Form->ProgressBar1->geometry();
    const int Width = Form->width();
    Form->KeepFileList(Path);
    QCOMPARE(Form->FileListModel().rowCount(), 0);
    // The message is whole under the pointer, and as much of it as fits in the panel, which it
    // neither widens nor pushes the progress bar out of.
    QVERIFY2(Form->LabelStatus->toolTip().contains("set aside"), qPrintable(Form->LabelStatus->toolTip()));
    QTRY_COMPARE(Form->LabelStatus->text(),
                 Form->LabelStatus->fontMetrics().elidedText(Form->LabelStatus->toolTip(), Qt::ElideMiddle,
                                                             Form->LabelStatus->width() - 4));
    QCOMPARE(Form->ProgressBar1->geometry(), ProgressBar);
    QCOMPARE(Form->width(), Width);
    const QStringList Aside = QDir(State.path()).entryList({"file-list.damaged-*"});
    QCOMPARE(Aside.size(), 1);
    QFile Kept(QDir(State.path()).filePath(Aside.front()));
    QVERIFY(Kept.open(QIODevice::ReadOnly));
    QCOMPARE(Kept.readAll(), QByteArray("Vantaro file list 1\nhalf a r"));
  }
  // After Stop the stopped row's result comes a moment later. Remove, enabled again at once, takes a
  // row above it meanwhile: the result still lands on the stopped row, not on the one below.
  void aStoppedRowsResultLandsOnItsRowAfterARemovalAboveIt() {
    QTemporaryDir Folder;
    const QString Long = QDir(Folder.path()).filePath("long.rm");
    QProcess FFmpeg;
    FFmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "180",
                            "-c:v", "rv20", "-b:v", "800k", Long});
    QVERIFY(FFmpeg.waitForFinished(120000) && FFmpeg.exitCode() == 0);
    AddFiles(*Form, {RealMedia(Sample).toStdString(), Long.toStdString(), RealMedia(Sample).toStdString()});
    for (const int Row : {0, 2}) Form->Queue().Files.SetChecked(Row, false);
    ChooseOutputFolder(*Form, Folder.path());
    Form->ButtonConvert->click();
    QTRY_VERIFY_WITH_TIMEOUT(Cell(*Form, 1, fcProgress).endsWith('%') || !Form->Queue().Running(), 60000);
    QVERIFY2(Form->Queue().Running(), "the conversion ended before it could be stopped");

    Form->ListView1->setCurrentIndex(Form->FileListModel().index(0, fcFileName));
    Form->AnswerYes = true;
    Form->ButtonStopConvert->click();
    QVERIFY(Form->ButtonRemove->isEnabled());
    Form->ButtonRemove->click();  // before the stopped row's result has come
    QCOMPARE(Form->FileListModel().rowCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(Cell(*Form, 0, fcProgress), QString("Abort"), 60000);
    QCOMPARE(Cell(*Form, 1, fcProgress), QString());
    QCOMPARE(Form->Queue().Files.Row(0).OutputPath, QDir(Folder.path()).filePath("long.avi").toStdString());
    QVERIFY(Form->Queue().Files.Row(1).Log.empty());
  }

  // A file whose name is not UTF-8 (an old archive's Latin-1 "café.rm"), dropped onto the list,
  // keeps its bytes: it reads and converts like any other.
  void aNameThatIsNotUtf8KeepsItsBytes() {
    QTemporaryDir Folder;
    const std::string Name = QFile::encodeName(Folder.path()).toStdString() + "/caf\xe9.rm";
    QVERIFY(QFile::copy(RealMedia(Sample),
                        QString::fromStdString(QFile::encodeName(Folder.path()).toStdString() + "/copy.rm")));
    QVERIFY(std::rename((QFile::encodeName(Folder.path()).toStdString() + "/copy.rm").c_str(), Name.c_str()) == 0);
    QMimeData Dropped;
    Dropped.setData("text/uri-list", "file://" + QFile::encodeName(Folder.path()) + "/caf%E9.rm\r\n");
    QWidget* const Viewport = Form->ListView1->viewport();
    QDragEnterEvent Enter(Viewport->rect().center(), Qt::CopyAction, &Dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Viewport, &Enter);
    QDropEvent Drop(Viewport->rect().center(), Qt::CopyAction, &Dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Viewport, &Drop);
    QVERIFY(Drop.isAccepted());
    QTRY_COMPARE(Form->FileListModel().rowCount(), 1);
    QCOMPARE(Form->Queue().Files.Row(0).FileName, Name);
    QCOMPARE(Cell(*Form, 0, fcVideoSize), QString("176x144"));
    QCOMPARE(Cell(*Form, 0, fcProgress), QString());
    QCOMPARE(DroppedLocalPaths(Dropped), std::vector<std::string>{Name});
    std::remove(Name.c_str());  // Qt cannot name it to remove it with its folder
  }

  // Ctrl+Up/Ctrl+Down and a drag within the list change the order, and the queue converts in it.
  void rowsMoveByKeysAndByDragging() {
    const std::vector<std::string> Files = {RealMedia(Sample).toStdString(),
                                            RealMedia("cook-44k-event.rm").toStdString(),
                                            RealMedia("ffmpeg-made-rv10-dnet.rm").toStdString()};
    Form->Queue().AddFilesRun(Files);
    QCOMPARE(Form->FileListModel().rowCount(), 3);
    const auto Order = [this] {
      std::vector<std::string> Names;
      for (const TFileRow& Row : Form->Queue().Files.Rows()) Names.push_back(Row.FileName);
      return Names;
    };
    Form->ListView1->setFocus();
    Form->ListView1->setCurrentIndex(Form->FileListModel().index(0, fcFileName));
    QTest::keyClick(Form->ListView1, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(Order(), (std::vector<std::string>{Files[1], Files[0], Files[2]}));
    QCOMPARE(Form->SelectedRow(), 1);
    QTest::keyClick(Form->ListView1, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(Form->ListView1, Qt::Key_Up, Qt::ControlModifier);  // already first: nothing
    QCOMPARE(Order(), Files);
    QCOMPARE(Form->SelectedRow(), 0);

    // The last row dragged onto the first.
    std::unique_ptr<QMimeData> Dragged(Form->FileListModel().mimeData({Form->FileListModel().index(2, fcFileName)}));
    QWidget* const Viewport = Form->ListView1->viewport();
    const QPoint Target = Form->ListView1->visualRect(Form->FileListModel().index(0, fcFileName)).center();
    QDragEnterEvent Enter(Target, Qt::CopyAction, Dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Enter);
    QVERIFY(Enter.isAccepted());
    QDropEvent Drop(Target, Qt::CopyAction, Dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Drop);
    QVERIFY(Drop.isAccepted());
    QCOMPARE(Order(), (std::vector<std::string>{Files[2], Files[0], Files[1]}));

    QTemporaryDir Output;
    ChooseOutputFolder(*Form, Output.path());
    std::vector<std::string> Finished;
    Form->Queue().Files.OnChanged = [&] {
      for (const TFileRow& Row : Form->Queue().Files.Rows())
        if (Row.Progress == "Done" && std::find(Finished.begin(), Finished.end(), Row.FileName) == Finished.end())
          Finished.push_back(Row.FileName);
    };
    QTest::mouseClick(Form->ButtonConvert, Qt::LeftButton);
    // No moving while converting.
    QTest::keyClick(Form->ListView1, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(Order(), (std::vector<std::string>{Files[2], Files[0], Files[1]}));
    QTRY_VERIFY_WITH_TIMEOUT(!Form->Messages.empty(), 120000);
    QCOMPARE(Finished, Order());
  }
};

QTEST_MAIN(TMainWindowTest)
#include "MainWindowTest.moc"
