#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QUrl>

#include "DesktopNotice.h"
#include "FileListModel.h"
#include "KeptList.h"
#include "FormatComboBox.h"
#include "HelpLinks.h"
#include "Icons.h"
#include "MoviePlayer.h"
#include "SleepInhibitor.h"
#include "Unit2AboutForm.h"
#include "Unit4.h"
#include "VolumeTable.h"
#include "WindowFont.h"

namespace {

const QString InformationTitle = QStringLiteral("Information");

}  // namespace

std::vector<std::string> DroppedLocalPaths(const QMimeData& Data) {
  // The URL list as the file manager wrote it: its percent-encoded bytes are the file system's,
  // where QUrl would turn a name that is not UTF-8 into replacement characters.
  std::vector<std::string> Paths;
  for (QByteArray Line : Data.data("text/uri-list").split('\n')) {
    Line = Line.trimmed();
    if (Line.isEmpty() || Line.startsWith('#')) continue;
    if (!Line.toLower().startsWith("file://")) continue;
    QByteArray Path = Line.mid(7);
    if (Path.toLower().startsWith("localhost/")) Path = Path.mid(9);
    if (Path.startsWith('/')) Paths.push_back(QByteArray::fromPercentEncoding(Path).toStdString());
  }
  if (!Paths.empty()) return Paths;
  for (const QUrl& Url : Data.urls())
    if (Url.isLocalFile()) Paths.push_back(QFile::encodeName(Url.toLocalFile()).toStdString());
  return Paths;
}

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
  UseVistaFont(*this);
  setWindowTitle("Vantaro");
  setWindowIcon(AppIcon());
  CreateControls();

  FOutputFormatList = std::make_unique<TQtSettingList>(*ComboOutputFormat);
  FVideoBitrateList = std::make_unique<TQtSettingList>(*ComboVideoBitrate);
  FVideoCodecList = std::make_unique<TQtSettingList>(*ComboVideoCodec);
  FVideoSizeList = std::make_unique<TQtSettingList>(*ComboVideoSize);
  FVideoFramerateList = std::make_unique<TQtSettingList>(*ComboVideoFramerate);
  FAudioBitrateList = std::make_unique<TQtSettingList>(*ComboAudioBitrate);
  FAudioCodecList = std::make_unique<TQtSettingList>(*ComboAudioCodec);
  FAudioChannelsList = std::make_unique<TQtSettingList>(*ComboAudioChannels);
  FSamplingRateList = std::make_unique<TQtSettingList>(*ComboSamplingRate);
  const TProfileLists Lists{*FOutputFormatList,   *FVideoBitrateList, *FVideoCodecList, *FVideoSizeList,
                            *FVideoFramerateList, *FAudioBitrateList, *FAudioCodecList, *FAudioChannelsList,
                            *FSamplingRateList,   ComboAspectRatio};
  PrepareSettingLists(Lists);
  FChooser = std::make_unique<TProfileChooser>(Lists);
  FQueue = std::make_unique<TConversionQueue>(*this, FScheduler, *FChooser);
  FPreview = std::make_unique<TPreviewControl>(*MoviePlayer1, [this] { return FQueue->Converting(); });
  ShowFileList(FQueue->Files);

  TrackBar1->setValue(5);
  TrackBar1Change();
  FChooser->FillComboOutputFormat();
  FOutputFormatList->SetDropDownCount(25);
  ConnectControls();

  // The window's size follows its font; this is the smallest that shows everything.
  resize(sizeHint().expandedTo(QSize(762, 516)));
  if (const QScreen* Screen = screen()) move(Screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  // The model reads the queue's rows: it goes first, then the queue stops its conversions.
  ListView1->setModel(nullptr);
  delete FModel;
  FModel = nullptr;
  FQueue.reset();
}

bool TForm1::LoadLibraries() {
  if (FQueue->LoadLibraries(QCoreApplication::applicationDirPath().toStdString() + "/")) return true;
  ShowInformation("Some files are missing. Please re-install this software");
  return false;
}

void TForm1::ConnectControls() {
  connect(ButtonAddFile, &QToolButton::clicked, this, [this] { FQueue->AddFile(); });
  connect(ButtonRemove, &QToolButton::clicked, this, [this] { FQueue->RemoveButton(SelectedRow()); });
  connect(ButtonClear, &QToolButton::clicked, this, [this] { FQueue->Clear(); });
  connect(ButtonStopConvert, &QToolButton::clicked, this, [this] { FQueue->Stop(); });
  connect(ButtonConvert, &QToolButton::clicked, this, [this] {
    // The count chosen in the Additional Options dialog; the queue keeps its slots while a stopped
    // row still settles, and takes the new count at a later Convert.
    if (Form4) FQueue->SetSimultaneous(Form4->SpinSimultaneous->value());
    FQueue->Convert();
  });
  connect(ButtonBrowseForFolder, &QToolButton::clicked, this, [this] { BrowseForFolder(); });

  // Only the user's choices reach here: the program's own changes of the lists are silent.
  connect(ComboOutputFormat, &QComboBox::currentIndexChanged, this, [this] { FQueue->SelectFormat(); });
  ComboOutputFormat->OnBeforePopup = [this] { FOutputFormatList->SetDropDownCount(FQueue->DropDownItems); };

  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
  connect(ButtonPlay, &QToolButton::clicked, this, [this] { FPreview->PlayClick(SelectedRow()); });
  connect(ButtonPause, &QToolButton::clicked, this, [this] { FPreview->PauseClick(); });
  connect(ButtonStop, &QToolButton::clicked, this, [this] { FPreview->StopClick(); });
  // Only a row becoming selected counts; one losing the selection changes nothing.
  connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& Selected) {
            for (const QModelIndex& Index : Selected.indexes())
              if (Index.column() == fcFileName)
                FPreview->RowSelected(Index.row(), FQueue->Files.Row(Index.row()).FileName);
          });

  connect(ListView1, &QTreeView::customContextMenuRequested, this,
          [this](const QPoint& Position) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(Position)); });
  // The list by keys: Delete removes the selected row as "Remove" does (not while the queue runs,
  // when that button is off), and Shift+F10 opens the row menu as the Menu key does, at the
  // current row (not while the queue runs, when the menu is off).
  auto* const DeleteRow =
      new QShortcut(QKeySequence::Delete, ListView1, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(DeleteRow, &QShortcut::activated, this, [this] {
    if (ButtonRemove->isEnabled()) ButtonRemove->click();
  });
  auto* const RowMenu =
      new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), ListView1, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(RowMenu, &QShortcut::activated, this, [this] {
    if (ListView1->contextMenuPolicy() != Qt::CustomContextMenu) return;
    const QRect Current = ListView1->visualRect(ListView1->currentIndex());
    emit ListView1->customContextMenuRequested(Current.isValid() ? Current.center() : QPoint(0, 0));
  });
  connect(ActionCheckAll, &QAction::triggered, this, [this] { FQueue->CheckAllItems(true); });
  connect(ActionUncheckAll, &QAction::triggered, this, [this] { FQueue->CheckAllItems(false); });
  connect(ActionRemoveSelected, &QAction::triggered, this, [this] { FQueue->RemoveSelectedItem(SelectedRow()); });
  connect(ActionRemoveAll, &QAction::triggered, this, [this] { FQueue->RemoveAllItems(); });
  connect(ActionMoveUp, &QAction::triggered, this, [this] { MoveSelectedRow(-1); });
  connect(ActionMoveDown, &QAction::triggered, this, [this] { MoveSelectedRow(1); });
  connect(ActionPlaySelected, &QAction::triggered, ButtonPlay, &QToolButton::click);
  connect(ActionShowLog, &QAction::triggered, this, [this] { ShowRowLog(SelectedRow()); });

  connect(ActionAddFile, &QAction::triggered, ButtonAddFile, &QToolButton::click);
  connect(ActionAddFolder, &QAction::triggered, this, [this] { AddFolder(); });
  connect(ActionPopupAddFolder, &QAction::triggered, this, [this] { AddFolder(); });
  // Esc ends an add-files run on a large tree; at other times it does nothing here.
  auto* const CancelAdding = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(CancelAdding, &QShortcut::activated, this, [this] {
    if (FQueue->AddingFiles) FQueue->CancelAddFiles();
  });
  ListView1->viewport()->installEventFilter(this);
  ListView1->installEventFilter(this);
  connect(ActionGoConvert, &QAction::triggered, ButtonConvert, &QToolButton::click);
  // "Exit" ends the program at once: no close query, nothing saved.
  connect(ActionExit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
  connect(ActionSaveRunReport, &QAction::triggered, this, [this] { SaveRunReport(); });
  connect(ActionAdditionalOptions, &QAction::triggered, this, [this] {
    if (Form4) Form4->exec();
  });
  connect(ActionOpenHelpFile, &QAction::triggered, this, [] { OpenHelpFile(); });
  connect(ActionVisitWebsite, &QAction::triggered, this, [] { OpenWebsite(); });
  connect(ActionAbout, &QAction::triggered, this, [this] {
    if (FormAbout) FormAbout->exec();
  });
}

void TForm1::SaveRunReport() {
  QString Chosen;
  const QString Path = QFileDialog::getSaveFileName(this, "Save Run Report", EditOutputFolder->text(),
                                                    "JSON Lines (*.jsonl);;CSV (*.csv)", &Chosen);
  if (Path.isEmpty()) return;
  // A name without an extension takes the chosen type's.
  QString Named = Path;
  if (QFileInfo(Path).suffix().isEmpty()) Named += Chosen.startsWith("CSV") ? ".csv" : ".jsonl";
  std::string Error;
  if (!FQueue->SaveRunReport(QFile::encodeName(Named).toStdString(), Error))
    ShowInformation("The run report could not be saved: " + Error);
}

// ---- What the queue asks of the window

void TForm1::RowFinished(int Row) {
  if (!FWriteReport) return;
  std::string Error;
  if (!FQueue->AppendRowReport(Row, Error)) FQueue->Files.AppendLog(Row, "The report could not be written: " + Error);
}

QString MessageBoxText(const std::string& Text) {
  QString Shown = QString::fromStdString(Text);
  Shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return Shown;
}

void TForm1::ShowInformation(const std::string& Text) {
  QMessageBox Box(QMessageBox::Information, InformationTitle, MessageBoxText(Text), QMessageBox::Ok, this);
  Box.exec();
}

bool TForm1::AskYesNo(const std::string& Text) {
  QMessageBox Box(QMessageBox::Question, InformationTitle, MessageBoxText(Text), QMessageBox::Yes | QMessageBox::No,
                  this);
  return Box.exec() == QMessageBox::Yes;
}

QString TForm1::ChooseFolder() {
  return QFileDialog::getExistingDirectory(this, "Please select an output folder", EditOutputFolder->text(),
                                           QFileDialog::ShowDirsOnly);
}

QString TForm1::ChooseFolderToAdd() {
  return QFileDialog::getExistingDirectory(this, "Add Folder", QString(), QFileDialog::ShowDirsOnly);
}

void TForm1::AddFolder() {
  if (FQueue->Running() || FQueue->AddingFiles) return;
  const QString Folder = ChooseFolderToAdd();
  // The files in it are found by the file system's own names, whatever their encoding.
  if (!Folder.isEmpty()) FQueue->AddPaths({QFile::encodeName(Folder).toStdString()});
}

void TForm1::OpenFiles(const std::vector<std::string>& Paths) {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  // After the handler that brought them (a socket's, the start-up's) has returned: the add-files run
  // handles the window's events between files.
  if (!Paths.empty()) QTimer::singleShot(0, this, [this, Paths] { FQueue->OpenPaths(Paths); });
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == LabelStatus) {
    if (Event->type() == QEvent::Resize) ShowStatusText();
    return QMainWindow::eventFilter(Watched, Event);
  }
  if (Watched == ListView1 && Event->type() == QEvent::KeyPress) {
    // Left and Right go from cell to cell of the row, which a screen reader then reads; the row
    // stays selected.
    const auto* const Key = static_cast<QKeyEvent*>(Event);
    const int Step = Key->key() == Qt::Key_Right ? 1 : Key->key() == Qt::Key_Left ? -1 : 0;
    const QModelIndex Current = ListView1->currentIndex();
    if (Step == 0 || Key->modifiers() != Qt::NoModifier || !Current.isValid()) return false;
    const int Column = std::clamp(Current.column() + Step, 0, FModel->columnCount() - 1);
    ListView1->selectionModel()->setCurrentIndex(Current.siblingAtColumn(Column), QItemSelectionModel::NoUpdate);
    ListView1->scrollTo(ListView1->currentIndex());
    return true;
  }
  if (Watched != ListView1->viewport()) return QMainWindow::eventFilter(Watched, Event);
  // Only local files and folders, and only while no run goes on (not even between two rows).
  const auto Acceptable = [this](const QMimeData* Data) {
    if (!Data || !Data->hasUrls() || FQueue->Running() || FQueue->AddingFiles) return false;
    for (const QUrl& Url : Data->urls())
      if (Url.isLocalFile()) return true;
    return false;
  };
  // A row dragged within this list, while no run goes on.
  const auto OwnRow = [this](const QDropEvent* Drop) {
    return TFileListModel::DraggedRow(Drop->mimeData()) >= 0 && !FQueue->Running() && !FQueue->AddingFiles;
  };
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* const Drag = static_cast<QDragMoveEvent*>(Event);
      if (Acceptable(Drag->mimeData()) || OwnRow(Drag)) {
        Drag->setDropAction(Qt::CopyAction);
        Drag->accept();
      } else {
        Drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* const Drop = static_cast<QDropEvent*>(Event);
      if (OwnRow(Drop)) {
        // A copy for the drag: a move would have the view remove the dragged row afterwards.
        Drop->setDropAction(Qt::CopyAction);
        Drop->setAccepted(DropRow(Drop->mimeData(), Drop->position().toPoint()));
        return true;
      }
      if (!Acceptable(Drop->mimeData())) {
        Drop->ignore();
        return true;
      }
      const std::vector<std::string> Paths = DroppedLocalPaths(*Drop->mimeData());
      Drop->setDropAction(Qt::CopyAction);
      Drop->accept();
      // The run handles the window's events between files: it starts once the drop has ended, so
      // the file manager is not kept waiting for it.
      QTimer::singleShot(0, this, [this, Paths] { FQueue->AddPaths(Paths); });
      return true;
    }
    default:
      return QMainWindow::eventFilter(Watched, Event);
  }
}

void TForm1::MoveSelectedRow(int Delta) {
  const int Row = SelectedRow();
  if (Row < 0 || !FQueue->MoveRow(Row, Row + Delta)) return;
  ListView1->setCurrentIndex(FModel->index(Row + Delta, fcFileName));
}

bool TForm1::DropRow(const QMimeData* Data, const QPoint& Position) {
  const int Row = TFileListModel::DraggedRow(Data);
  if (Row < 0) return false;
  // Below the last row means the end of the list.
  const QModelIndex Target = ListView1->indexAt(Position);
  const int To = Target.isValid() ? Target.row() : FQueue->Files.Count() - 1;
  if (!FQueue->MoveRow(Row, To)) return false;
  ListView1->setCurrentIndex(FModel->index(To, fcFileName));
  return true;
}

void TForm1::ShowRowLog(int Row) {
  if (Row < 0 || Row >= FQueue->Files.Count()) return;
  const TFileRow& File = FQueue->Files.Row(Row);
  QStringList Lines;
  for (const std::string& Line : File.Log) Lines << QString::fromStdString(Line);
  // Not modal and a copy of the lines: the list may change while the window stays open.
  auto* const Window = new QDialog(this);
  Window->setObjectName("FormLog");
  Window->setAttribute(Qt::WA_DeleteOnClose);
  Window->setWindowTitle("Log - " + QFileInfo(QString::fromStdString(File.FileName)).fileName());
  auto* const Text = new QPlainTextEdit(Window);
  Text->setObjectName("LogText");
  Text->setAccessibleName("Log");
  Text->setReadOnly(true);
  Text->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text->setPlaceholderText("Nothing was logged for this file.");
  Text->setPlainText(Lines.join('\n'));
  auto* const Layout = new QVBoxLayout(Window);
  Layout->addWidget(Text);
  Window->resize(640, 360);
  Window->show();
}

void TForm1::BrowseForFolder() {
  if (FQueue->Converting()) return;
  const QString Folder = ChooseFolder();
  if (!Folder.isEmpty()) EditOutputFolder->setText(Folder);
}

std::vector<std::string> TForm1::ChooseFiles() {
  // RealAudio (.ra) files convert as well as the video files; they get a filter of their own so that
  // the first one reads as it always has.
  const QStringList Paths = QFileDialog::getOpenFileNames(
      this, "Open", QString(), "All Supported Files (*.rm *.rmvb *.ram);;RealAudio Files (*.ra)");
  std::vector<std::string> Result;
  for (const QString& Path : Paths) Result.push_back(QFile::encodeName(Path).toStdString());
  return Result;
}

void TForm1::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TForm1::ScrollToRow(int Row) { ListView1->scrollTo(FModel->index(Row, 0)); }

void TForm1::KeepAwake(bool Awake) {
  if (!FSleepInhibitor) FSleepInhibitor = new TSleepInhibitor(this);
  if (Awake)
    FSleepInhibitor->Hold(QStringLiteral("Converting files"));
  else
    FSleepInhibitor->Release();
}

void TForm1::KeepFileList(const std::string& Path) {
  FKeptList = std::make_unique<TKeptList>(Path);
  FKeptList->Attach(FQueue->Files, [this](const std::string& Text) { SetStatusText(Text); });
  if (!FKeptList->Message.empty()) SetStatusText(FKeptList->Message);
  // A kept row's file may have gone or changed since: the rows show what is there now.
  FQueue->RefreshRows();
}

void TForm1::SetStatusText(const std::string& Text) {
  FStatusText = QString::fromStdString(Text);
  // A long word (the kept list's) may not fit the panel: the pointer shows it whole.
  LabelStatus->setToolTip(FStatusText);
  ShowStatusText();
}

void TForm1::ShowStatusText() {
  LabelStatus->setText(LabelStatus->fontMetrics().elidedText(FStatusText, Qt::ElideMiddle, LabelStatus->width() - 4));
}

void TForm1::SetProgressBar(int Percent) { ProgressBar1->setValue(std::clamp(Percent, 0, 100)); }

void TForm1::DisableControls() { SetControlsEnabled(false); }

void TForm1::EnableControls() { SetControlsEnabled(true); }

void TForm1::SetControlsEnabled(bool Enabled) {
  // The Stop and folder buttons, the preview and the file list stay usable: rows can be checked and
  // unchecked while the queue runs.
  const std::initializer_list<QWidget*> Locked = {
      ButtonAddFile,   ButtonClear,       ButtonRemove,        ButtonConvert,     ComboOutputFormat,
      ComboVideoSize,  ComboVideoBitrate, ComboVideoFramerate, ComboAudioBitrate, ComboAudioChannels,
      ComboVideoCodec, ComboSamplingRate, ComboAudioCodec,     TrackBar1};
  // A control that goes off would hand the keyboard focus to the next one (the output folder, its
  // text selected): it goes to Stop for the run, and comes back where the person left it.
  QWidget* const Focused = focusWidget();
  const bool FocusLocked = std::find(Locked.begin(), Locked.end(), Focused) != Locked.end();
  if (!Enabled && FocusLocked) {
    FFocusBeforeRun = Focused;
    ButtonStopConvert->setFocus(Qt::OtherFocusReason);
  }
  for (QWidget* Control : Locked) Control->setEnabled(Enabled);
  if (Enabled && FFocusBeforeRun) {
    if (Focused == ButtonStopConvert || !Focused) FFocusBeforeRun->setFocus(Qt::OtherFocusReason);
    FFocusBeforeRun = nullptr;
  }
  ListView1->setContextMenuPolicy(Enabled ? Qt::CustomContextMenu : Qt::PreventContextMenu);
  for (QMenu* Menu : {MenuFile, MenuOptions, MenuHelp}) Menu->menuAction()->setEnabled(Enabled);
}

void TForm1::StopPreview() { FPreview->Stop(); }

void TForm1::SetRunState(const std::string& State) {
  setWindowTitle(State.empty() ? QStringLiteral("Vantaro") : "Vantaro - " + QString::fromStdString(State));
}

void TForm1::RunCompleted(int Converted, int Failed, int Short) {
  // A user looking at one of the program's windows sees the completion message anyway. (The
  // application state is no guide: on X11 it stays "active" when the focus goes to another program.)
  if (QApplication::activeWindow()) return;
  ShowDesktopNotice(QStringLiteral("Vantaro: conversions completed"),
                    QString::fromStdString(TConversionQueue::RunResultText(Converted, Failed, Short)));
}

std::string TForm1::OutputFolder() const { return EditOutputFolder->text().toStdString(); }

int TForm1::SelectedRow() const {
  const QModelIndexList Rows = ListView1->selectionModel()->selectedRows();
  return Rows.isEmpty() ? -1 : Rows.front().row();
}

// ---- The window's own handlers

void TForm1::TrackBar1Change() {
  const int Position = std::clamp(TrackBar1->value(), 0, VolumeStepCount - 1);
  LabelVolume->setText(QString::number(VolumeSteps[Position].Percent) + "%");
  // A screen reader reads the slider's position as a step number; its percentage goes with it.
  TrackBar1->setAccessibleDescription(LabelVolume->text());
  FVolumeValue = VolumeSteps[Position].VolumeValue;
}

void TForm1::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShownOnce) return;
  FShownOnce = true;
  // The first showing fills the setting lists for the format chosen at that moment.
  FQueue->SelectFormat();
}

void TForm1::closeEvent(QCloseEvent* Event) {
  // Refused without a message while a conversion runs.
  if (!FQueue->CloseQuery()) {
    Event->ignore();
    return;
  }
  Event->accept();
  // The kept settings; a failed save is not reported.
  if (Form4) Form4->SaveSettings();
}
