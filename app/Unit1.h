#pragma once
// The main window: the tool panel, the file list, the setting lists with the preview and the
// volume, the status bar and the menus. What the commands do is the conversion queue's; the window
// shows the queue's rows, hands it the user's clicks and answers what it asks (TQueueView).

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "ConversionQueue.h"
#include "PlainSettingList.h"
#include "PreviewControl.h"
#include "QtScheduler.h"
#include "QtSettingList.h"

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QMenu;
class QProgressBar;
class QSlider;
class QToolButton;
class QTreeView;
class TFileListModel;
class TFormatComboBox;
class TMoviePlayer;
class TForm4;
class TFormAbout;
class TKeptList;
class TSleepInhibitor;

// A message's text as a message box shows it: the queue's messages break their lines with "\n\r",
// which would show as an empty line after each break.
QString MessageBoxText(const std::string& Text);

// The local files a drop onto the file list names, as the file system's bytes.
std::vector<std::string> DroppedLocalPaths(const QMimeData& Data);

class TForm1 : public QMainWindow, public TQueueView {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  // Loads the codec libraries; when they cannot be loaded, tells the user that files are missing
  // and returns false (the program then ends).
  bool LoadLibraries();

  TConversionQueue& Queue() { return *FQueue; }
  // Brings back the file list kept at Path and keeps every change of it there from now on; a
  // damaged kept list is set aside and said so in the status bar, and so is a change that cannot be
  // kept. The rows brought back are read again in the background. Before files are added.
  void KeepFileList(const std::string& Path);
  // Files handed to the window by a start of the program (its command line, a later start): added
  // once the window has handled what it is doing (TConversionQueue::OpenPaths), and the window comes
  // to the front.
  void OpenFiles(const std::vector<std::string>& Paths);
  // In the status bar of a window that could not hand its files to the one that keeps the list.
  static constexpr const char* ListNotKeptText = "This window's file list is not kept: another window keeps it";
  TProfileChooser& Chooser() { return *FChooser; }
  TFileListModel& FileListModel() { return *FModel; }

  // ---- What the queue asks of the window. The dialogs are virtual so that a test can answer them.
  void ShowInformation(const std::string& Text) override;
  bool AskYesNo(const std::string& Text) override;
  void BrowseForFolder() override;
  std::vector<std::string> ChooseFiles() override;
  void ProcessPendingEvents() override;
  void ScrollToRow(int Row) override;
  void SetStatusText(const std::string& Text) override;
  void SetProgressBar(int Percent) override;
  void DisableControls() override;
  void EnableControls() override;
  // Holds the desktop's idle sleep and blanking off while a run goes on.
  void KeepAwake(bool Awake) override;
  void StopPreview() override;
  // The title carries the run's percentage and time left: "Vantaro - 42% - 3 min left".
  void SetRunState(const std::string& State) override;
  // Says on the desktop what the run did when the user is in another window.
  void RunCompleted(int Converted, int Failed, int Short) override;
  std::string OutputFolder() const override;
  bool Overwrite() const override { return FOverwrite; }
  bool KeepTags() const override { return FKeepTags; }
  bool CheckOutputs() const override { return FCheckOutputs; }
  void RowFinished(int Row) override;
  bool SkipExisting() const override { return FSkipExisting; }
  int32_t VolumeValue() const override { return FVolumeValue; }

  // The selected row of the file list, -1 when none is.
  int SelectedRow() const;

  // "Overwrite Existing File With The Same Name"; the Additional Options dialog sets it.
  void SetOverwrite(bool Overwrite) { FOverwrite = Overwrite; }
  // "Keep titles and authors"; the Additional Options dialog sets it.
  void SetKeepTags(bool Keep) { FKeepTags = Keep; }
  // "Check each output by decoding it"; the Additional Options dialog sets it.
  void SetCheckOutputs(bool Check) { FCheckOutputs = Check; }
  // "Write a report beside the outputs"; the Additional Options dialog sets it.
  void SetWriteReport(bool Write) { FWriteReport = Write; }
  bool WriteReport() const { return FWriteReport; }
  // "Skip files already converted"; the Additional Options dialog sets it.
  void SetSkipExisting(bool Skip) { FSkipExisting = Skip; }
  // The preview's state: PlayingRow, PreviewPaused and SelectedFile.
  const TPreviewControl& Preview() const { return *FPreview; }

  // The Additional Options dialog and the About box, created after the window (see main); the
  // menu entries that show them do nothing while they are not set, and closing saves the settings
  // through the dialog.
  TForm4* Form4 = nullptr;
  TFormAbout* FormAbout = nullptr;

  // ---- The controls, with the program's names.
  QToolButton* ButtonAddFile = nullptr;
  QToolButton* ButtonRemove = nullptr;
  QToolButton* ButtonClear = nullptr;
  QToolButton* ButtonStopConvert = nullptr;
  QToolButton* ButtonConvert = nullptr;
  TFormatComboBox* ComboOutputFormat = nullptr;
  QLineEdit* EditOutputFolder = nullptr;
  QToolButton* ButtonBrowseForFolder = nullptr;

  QTreeView* ListView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;

  QFrame* PanelPlay = nullptr;  // the preview's place, filled by MoviePlayer1
  TMoviePlayer* MoviePlayer1 = nullptr;
  QToolButton* ButtonPlay = nullptr;
  QToolButton* ButtonPause = nullptr;
  QToolButton* ButtonStop = nullptr;
  QGroupBox* GroupVideo = nullptr;
  QComboBox* ComboVideoBitrate = nullptr;
  QComboBox* ComboVideoCodec = nullptr;
  QComboBox* ComboVideoSize = nullptr;
  QComboBox* ComboVideoFramerate = nullptr;
  QGroupBox* GroupAudio = nullptr;
  QComboBox* ComboAudioBitrate = nullptr;
  QComboBox* ComboAudioCodec = nullptr;
  QComboBox* ComboAudioChannels = nullptr;
  QComboBox* ComboSamplingRate = nullptr;
  QSlider* TrackBar1 = nullptr;
  QLabel* LabelVolume = nullptr;

  QLabel* LabelReady = nullptr;
  QLabel* LabelStatus = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  QMenu* MenuFile = nullptr;
  QMenu* MenuOptions = nullptr;
  QMenu* MenuHelp = nullptr;
  QAction* ActionAddFile = nullptr;
  QAction* ActionAddFolder = nullptr;
  QAction* ActionGoConvert = nullptr;
  QAction* ActionExit = nullptr;
  // "Save Run Report...": the record of the rows' last runs, as JSON Lines or CSV.
  QAction* ActionSaveRunReport = nullptr;
  QAction* ActionAdditionalOptions = nullptr;
  QAction* ActionOpenHelpFile = nullptr;
  QAction* ActionVisitWebsite = nullptr;
  QAction* ActionAbout = nullptr;
  QAction* ActionCheckAll = nullptr;
  QAction* ActionUncheckAll = nullptr;
  QAction* ActionRemoveSelected = nullptr;
  QAction* ActionRemoveAll = nullptr;
  QAction* ActionMoveUp = nullptr;
  QAction* ActionMoveDown = nullptr;
  QAction* ActionPlaySelected = nullptr;
  QAction* ActionPopupAddFolder = nullptr;
  QAction* ActionShowLog = nullptr;

 protected:
  // The folder dialog: the chosen folder, empty when cancelled.
  virtual QString ChooseFolder();
  // The "Add Folder" dialog: the folder whose RealMedia files are added, empty when cancelled.
  virtual QString ChooseFolderToAdd();
  // Files and folders dropped onto the file list are added like "Add Folder" adds one.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  // Building the window (Unit1Layout.cpp).
  void CreateControls();
  QWidget* CreateToolPanel();
  QWidget* CreateListPanel();
  // Puts the queue's rows into ListView1.
  void ShowFileList(TFileList& Files);
  QWidget* CreateSettingsPanel();
  QWidget* CreatePreviewArea();
  QGroupBox* CreateVideoGroup();
  QGroupBox* CreateAudioGroup();
  void CreateStatusBar();
  void CreateMenus();
  void CreatePopupMenu();
  void SetTabOrder();

  // Wiring the controls to the queue.
  void ConnectControls();
  void SetControlsEnabled(bool Enabled);
  void TrackBar1Change();
  void AddFolder();
  // Shows the status text elided to the panel's width.
  void ShowStatusText();
  // Asks where and writes the run report there (File, "Save Run Report...").
  void SaveRunReport();
  // Moves the selected row Delta places, keeping it selected; nothing while the queue runs.
  void MoveSelectedRow(int Delta);
  // A row dragged within the list and dropped at Position (viewport coordinates).
  bool DropRow(const QMimeData* Data, const QPoint& Position);
  // "Show Log": the selected row's log lines in a read-only window that can be copied from.
  void ShowRowLog(int Row);

  bool FOverwrite = false;
  bool FKeepTags = true;
  bool FCheckOutputs = true;
  QPointer<QWidget> FFocusBeforeRun;  // the control that had the focus when a run locked it
  bool FWriteReport = false;
  QString FStatusText;  // the status panel's whole text; it shows as much as fits
  bool FSkipExisting = false;
  int32_t FVolumeValue = 255;
  bool FShownOnce = false;

  TQtScheduler FScheduler{this};
  std::unique_ptr<TQtSettingList> FOutputFormatList, FVideoBitrateList, FVideoCodecList, FVideoSizeList,
      FVideoFramerateList, FAudioBitrateList, FAudioCodecList, FAudioChannelsList, FSamplingRateList;
  // Never shown: carries the aspect choice of the Additional Options dialog.
  TPlainSettingList ComboAspectRatio;
  std::unique_ptr<TProfileChooser> FChooser;
  // Before the queue: the queue's file list calls it on every change, up to the list's end.
  std::unique_ptr<TKeptList> FKeptList;
  std::unique_ptr<TConversionQueue> FQueue;
  TFileListModel* FModel = nullptr;
  TSleepInhibitor* FSleepInhibitor = nullptr;  // a child of the window
  std::unique_ptr<TPreviewControl> FPreview;
};
