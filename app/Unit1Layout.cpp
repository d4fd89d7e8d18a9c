// Building the main window's controls and layouts. Everything is laid out by Qt layouts, so the
// window grows with the font instead of clipping; the sizes given are the smallest the controls take.

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "FileListDelegate.h"
#include "FileListModel.h"
#include "ListAnnouncer.h"
#include "FormatComboBox.h"
#include "Icons.h"
#include "MoviePlayer.h"
#include "Unit1.h"
#include "VolumeTable.h"

namespace {

// Handed to setToolTipDuration on the hint buttons, the output-format box and the output-folder
// edit, so their tooltips stay 30 seconds instead of a time worked out from the text's length.
constexpr int TooltipDuration = 30000;  // tooltips stay up this long (ms)

// Copies the widget's current font, so the bold version keeps the family and size it inherited and
// changes only the weight.
QFont BoldFont(const QWidget& Widget) {
  QFont Font = Widget.font();
  Font.setBold(true);
  return Font;
}

// The label is created first so that BoldFont reads the font the label already inherits from
// Parent. The label is owned by Parent.
QLabel* BoldLabel(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  Label->setFont(BoldFont(*Label));
  return Label;
}

// Builds a toolbar button at least 65×65, with a 32-pixel icon above its bold caption. The caption
// is also the accessible name. StrongFocus lets the button take focus by Tab and by click, which
// puts it in the SetTabOrder chain.
QToolButton* PictureButton(const QString& Name, const QString& Caption, const QIcon& Icon, QWidget* Parent) {
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setText(Caption);
  Button->setAccessibleName(Caption);
  Button->setIcon(Icon);
  Button->setIconSize(QSize(32, 32));
  Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Button->setFont(BoldFont(*Button));
  Button->setMinimumSize(65, 65);
  Button->setFocusPolicy(Qt::StrongFocus);
  return Button;
}

// A small picture button without a caption: its hint names it.
QToolButton* HintButton(const QString& Name, const QString& Hint, const QString& AccessibleName, const QIcon& Icon,
                        QSize Size, QWidget* Parent) {
  // Hint is what sighted users see in the tooltip; AccessibleName is what a screen reader
  // announces. They can differ, as with the preview buttons ("Play" and "Play Preview"). Size is
  // only a minimum, so the layout may enlarge the button.
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setIcon(Icon);
  Button->setToolTip(Hint);
  Button->setToolTipDuration(TooltipDuration);
  Button->setAccessibleName(AccessibleName);
  Button->setMinimumSize(Size);
  Button->setFocusPolicy(Qt::StrongFocus);
  return Button;
}

// A sunken vertical line that separates groups of buttons in the tool panel's horizontal row.
QFrame* Divider(QWidget* Parent) {
  auto* Line = new QFrame(Parent);
  Line->setFrameShape(QFrame::VLine);
  Line->setFrameShadow(QFrame::Sunken);
  return Line;
}

// A pick-only setting list named by its label (without the colon) for screen readers.
QComboBox* SettingCombo(const QString& Name, const QString& AccessibleName, QWidget* Parent) {
  auto* Combo = new QComboBox(Parent);
  Combo->setObjectName(Name);
  Combo->setAccessibleName(AccessibleName);
  // The items change with every format: keep the width steady instead of following them.
  Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // With this policy the width is room for 14 characters plus any icon, whatever the longest item
  // is.
  Combo->setMinimumContentsLength(14);
  return Combo;
}

// Places the caption in column 0 and the list in column 1 of Row. setBuddy pairs them, so the
// caption labels the list for a screen reader.
void AddLabelledRow(QGridLayout& Grid, int Row, const QString& Caption, QComboBox* Combo, QWidget* Parent) {
  auto* Label = new QLabel(Caption, Parent);
  Label->setBuddy(Combo);
  Grid.addWidget(Label, Row, 0);
  Grid.addWidget(Combo, Row, 1);
}

}  // namespace

// The three panels stack with no margins or spacing. Only the list panel has stretch 1, so any
// extra height goes to the file list and the tool and settings panels keep their hinted heights.
// CreatePopupMenu adds actions to ListView1, and SetTabOrder links the widget members. Both must
// therefore run after the panels have created those widgets.
void TForm1::CreateControls() {
  auto* Central = new QWidget(this);
  auto* Column = new QVBoxLayout(Central);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  Column->addWidget(CreateToolPanel());
  Column->addWidget(CreateListPanel(), 1);
  Column->addWidget(CreateSettingsPanel());
  setCentralWidget(Central);
  CreateStatusBar();
  CreateMenus();
  CreatePopupMenu();
  SetTabOrder();
}

QWidget* TForm1::CreateToolPanel() {
  auto* Panel = new QFrame(this);
  Panel->setObjectName("Panel2");
  Panel->setFrameShape(QFrame::StyledPanel);
  Panel->setFrameShadow(QFrame::Raised);
  auto* Row = new QHBoxLayout(Panel);
  // Margins are left 2, top 5, right 8, bottom 5, with 2 pixels between the picture buttons.
  Row->setContentsMargins(2, 5, 8, 5);
  Row->setSpacing(2);

  ButtonAddFile = PictureButton("ButtonAddFile", "Add File", ThemeIcon("list-add", QStyle::SP_DialogOpenButton), Panel);
  ButtonRemove =
      PictureButton("ButtonRemove", "Remove", ThemeIcon("list-remove", QStyle::SP_DialogDiscardButton), Panel);
  ButtonClear = PictureButton("ButtonClear", "Clear", ThemeIcon("edit-clear", QStyle::SP_DialogResetButton), Panel);
  ButtonStopConvert =
      PictureButton("ButtonStopConvert", "Stop", ThemeIcon("process-stop", QStyle::SP_BrowserStop), Panel);
  ButtonConvert =
      PictureButton("ButtonConvert", "Convert", ThemeIcon("media-playback-start", QStyle::SP_MediaPlay), Panel);
  // Widgets are added left to right. The 4-pixel spacing on each side of a Divider keeps the line
  // away from the buttons next to it.
  Row->addWidget(ButtonAddFile);
  Row->addWidget(ButtonRemove);
  Row->addWidget(ButtonClear);
  Row->addSpacing(4);
  Row->addWidget(Divider(Panel));
  Row->addSpacing(4);
  Row->addWidget(ButtonStopConvert);
  Row->addWidget(ButtonConvert);
  Row->addSpacing(4);
  Row->addWidget(Divider(Panel));
  // The stretch takes all the spare width, which pushes the output grid to the panel's right edge.
  Row->addStretch(1);

  // A two-row grid. Row 0 holds the format label and the format box, which spans columns 1–2. Row
  // 1 holds the folder label, the path and the browse button.
  auto* Output = new QGridLayout;
  Output->setHorizontalSpacing(6);
  auto* FormatLabel = BoldLabel("Output Format :", Panel);
  ComboOutputFormat = new TFormatComboBox(Panel);
  ComboOutputFormat->setObjectName("ComboOutputFormat");
  ComboOutputFormat->setToolTip("Choose Output Format");
  ComboOutputFormat->setToolTipDuration(TooltipDuration);
  ComboOutputFormat->setAccessibleName("Choose Output Format");
  // With AdjustToContents the box grows to fit its longest entry but never narrows below 275
  // pixels.
  ComboOutputFormat->setMinimumWidth(275);
  ComboOutputFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Opened below the box with a given number of entries and a scroll bar, instead of the style's
  // popup over the box that shows every entry and ignores that number.
  ComboOutputFormat->setStyleSheet("QComboBox { combobox-popup: 0; }");
  FormatLabel->setBuddy(ComboOutputFormat);

  auto* FolderLabel = BoldLabel("Output Folder :", Panel);
  EditOutputFolder = new QLineEdit(Panel);
  EditOutputFolder->setObjectName("EditOutputFolder");
  // Read-only: the path cannot be typed in, but it can still be selected and copied.
  EditOutputFolder->setReadOnly(true);
  EditOutputFolder->setToolTip("Output Folder");
  EditOutputFolder->setToolTipDuration(TooltipDuration);
  EditOutputFolder->setAccessibleName("Output Folder");
  EditOutputFolder->setMinimumWidth(226);
  FolderLabel->setBuddy(EditOutputFolder);
  ButtonBrowseForFolder = HintButton("ButtonBrowseForFolder", "Choose Output Folder", "Choose Output Folder",
                                     ThemeIcon("folder-open", QStyle::SP_DirOpenIcon), QSize(43, 29), Panel);
  // Set after HintButton, which leaves the icon at the style's default size; 20 pixels fits inside
  // the 43×29 minimum.
  ButtonBrowseForFolder->setIconSize(QSize(20, 20));

  Output->addWidget(FormatLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  // The box spans columns 1 and 2, so its right edge lines up with the browse button below it.
  Output->addWidget(ComboOutputFormat, 0, 1, 1, 2);
  Output->addWidget(FolderLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
  Output->addWidget(EditOutputFolder, 1, 1);
  Output->addWidget(ButtonBrowseForFolder, 1, 2);
  // Only column 1 stretches, so the format box and the path widen together while the labels and
  // the button keep their widths.
  Output->setColumnStretch(1, 1);
  Row->addLayout(Output);
  return Panel;
}

QWidget* TForm1::CreateListPanel() {
  auto* Panel = new QWidget(this);
  Panel->setObjectName("Panel1");
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setContentsMargins(0, 0, 0, 0);

  ListView1 = new QTreeView(Panel);
  ListView1->setObjectName("ListView1");
  ListView1->setAccessibleName("Files");
  // The delegate is parented to ListView1 and is destroyed with it.
  ListView1->setItemDelegate(new TFileListDelegate(ListView1));
  // With no root decoration and no expanding, the tree view acts as a flat list with several
  // columns. Uniform row heights let it skip measuring each row.
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setAllColumnsShowFocus(true);
  // Clicking anywhere in a row selects the whole row, and at most one row is selected at a time.
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Files and folders dropped from a file manager are added (see TForm1::eventFilter).
  ListView1->viewport()->setAcceptDrops(true);
  // Rows are dragged to another place in the list; the drop is the window's (eventFilter).
  ListView1->setDragEnabled(true);
  // Cells are never edited in place.
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A path too long for its cell loses the start of its folders, never the file's own name (the
  // middle of it would cut the name of a file in a deep folder).
  ListView1->setTextElideMode(Qt::ElideLeft);
  // With CustomContextMenu the view emits customContextMenuRequested with the click position
  // instead of showing a built-in menu.
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  ListView1->setMinimumHeight(235);
  // The selection stays as visible when the list loses the focus.
  QPalette Palette = ListView1->palette();
  // The background role and the text role are both copied, so the highlighted row and its text
  // stay a matching pair.
  for (const QPalette::ColorRole Role : {QPalette::Highlight, QPalette::HighlightedText})
    Palette.setColor(QPalette::Inactive, Role, Palette.color(QPalette::Active, Role));
  ListView1->setPalette(Palette);
  Layout->addWidget(ListView1);
  return Panel;
}

// Needs ListView1, so it must run after CreateListPanel. The model is parented to the window and
// the announcer to the list, so nothing here needs deleting by hand.
void TForm1::ShowFileList(TFileList& Files) {
  FModel = new TFileListModel(Files, this);
  ListView1->setModel(FModel);
  new TListAnnouncer(*ListView1, Files);  // owned by the list
  QHeaderView* Header = ListView1->header();
  // The last column is not stretched and columns cannot be dragged into a new order, so each
  // header section stays at its model column.
  Header->setStretchLastSection(false);
  Header->setSectionsMovable(false);
  // One width per column, in model column order. fcColumnCount sizes the array: with fewer than
  // eight columns it does not compile, and with more the extra widths are 0.
  static const int Widths[fcColumnCount] = {245, 100, 100, 70, 70, 80, 70, 80};
  for (int Column = 0; Column < fcColumnCount; ++Column) ListView1->setColumnWidth(Column, Widths[Column]);
}

// The preview, video and audio parts are aligned to the top, and the trailing stretch keeps them
// at their natural widths on the left.
QWidget* TForm1::CreateSettingsPanel() {
  auto* Panel = new QFrame(this);
  Panel->setObjectName("Panel5");
  auto* Row = new QHBoxLayout(Panel);
  Row->setContentsMargins(9, 9, 9, 6);
  Row->setSpacing(12);
  Row->addWidget(CreatePreviewArea(), 0, Qt::AlignTop);
  Row->addWidget(CreateVideoGroup(), 0, Qt::AlignTop);
  Row->addWidget(CreateAudioGroup(), 0, Qt::AlignTop);
  Row->addStretch(1);
  return Panel;
}

QWidget* TForm1::CreatePreviewArea() {
  auto* Area = new QWidget(this);
  auto* Column = new QVBoxLayout(Area);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(4);

  // The preview player fills PanelPlay inside its sunken frame.
  PanelPlay = new QFrame(Area);
  PanelPlay->setObjectName("PanelPlay");
  PanelPlay->setFrameShape(QFrame::StyledPanel);
  PanelPlay->setFrameShadow(QFrame::Sunken);
  // A fixed 166×122 frame, so the preview never changes the panel's height.
  PanelPlay->setFixedSize(166, 122);
  // The black Window colour is painted only because autoFillBackground is on; without it the frame
  // would show its parent's background.
  PanelPlay->setAutoFillBackground(true);
  QPalette Dark = PanelPlay->palette();
  Dark.setColor(QPalette::Window, Qt::black);
  PanelPlay->setPalette(Dark);
  MoviePlayer1 = new TMoviePlayer(PanelPlay);
  MoviePlayer1->setObjectName("MoviePlayer1");
  MoviePlayer1->setAccessibleName("Preview");
  // Zero margins let the player cover the frame's whole interior.
  auto* PlayerLayout = new QVBoxLayout(PanelPlay);
  PlayerLayout->setContentsMargins(0, 0, 0, 0);
  PlayerLayout->addWidget(MoviePlayer1);
  Column->addWidget(PanelPlay);

  auto* Buttons = new QHBoxLayout;
  Buttons->setSpacing(2);
  // The three preview buttons share one minimum size.
  const QSize Size(31, 29);
  ButtonPlay = HintButton("ButtonPlay", "Play", "Play Preview", ThemeIcon("media-playback-start", QStyle::SP_MediaPlay),
                          Size, Area);
  ButtonPause = HintButton("ButtonPause", "Pause", "Pause Preview",
                           ThemeIcon("media-playback-pause", QStyle::SP_MediaPause), Size, Area);
  ButtonStop = HintButton("ButtonStop", "Stop", "Stop Preview", ThemeIcon("media-playback-stop", QStyle::SP_MediaStop),
                          Size, Area);
  Buttons->addWidget(ButtonPlay);
  Buttons->addWidget(ButtonPause);
  Buttons->addWidget(ButtonStop);
  Buttons->addStretch(1);
  Column->addLayout(Buttons);
  // The final stretch keeps the buttons directly under the preview when the column gets taller.
  Column->addStretch(1);
  return Area;
}

QGroupBox* TForm1::CreateVideoGroup() {
  GroupVideo = new QGroupBox(" Video Settings ", this);
  GroupVideo->setObjectName("GroupVideo");
  GroupVideo->setMinimumSize(227, 152);
  auto* Grid = new QGridLayout(GroupVideo);
  // Accessible names are the captions without the colon, so a screen reader does not read the
  // punctuation.
  ComboVideoBitrate = SettingCombo("ComboVideoBitrate", "Video Quality", GroupVideo);
  ComboVideoCodec = SettingCombo("ComboVideoCodec", "Video Codec", GroupVideo);
  ComboVideoSize = SettingCombo("ComboVideoSize", "Video Size", GroupVideo);
  ComboVideoFramerate = SettingCombo("ComboVideoFramerate", "Framerate", GroupVideo);
  AddLabelledRow(*Grid, 0, "Video Quality :", ComboVideoBitrate, GroupVideo);
  AddLabelledRow(*Grid, 1, "Video Codec :", ComboVideoCodec, GroupVideo);
  AddLabelledRow(*Grid, 2, "Video Size :", ComboVideoSize, GroupVideo);
  AddLabelledRow(*Grid, 3, "Framerate :", ComboVideoFramerate, GroupVideo);
  // Column 1 stretches, so the lists take the group's extra width and the captions do not.
  Grid->setColumnStretch(1, 1);
  return GroupVideo;
}

QGroupBox* TForm1::CreateAudioGroup() {
  GroupAudio = new QGroupBox(" Audio Settings ", this);
  GroupAudio->setObjectName("GroupAudio");
  GroupAudio->setMinimumSize(303, 152);
  auto* Row = new QHBoxLayout(GroupAudio);
  auto* Grid = new QGridLayout;
  ComboAudioBitrate = SettingCombo("ComboAudioBitrate", "Audio Quality", GroupAudio);
  ComboAudioCodec = SettingCombo("ComboAudioCodec", "Audio Codec", GroupAudio);
  ComboAudioChannels = SettingCombo("ComboAudioChannels", "Audio Channels", GroupAudio);
  ComboSamplingRate = SettingCombo("ComboSamplingRate", "Sampling Rate", GroupAudio);
  AddLabelledRow(*Grid, 0, "Audio  Quality : ", ComboAudioBitrate, GroupAudio);
  AddLabelledRow(*Grid, 1, "Audio Codec :", ComboAudioCodec, GroupAudio);
  AddLabelledRow(*Grid, 2, "Audio Channels :", ComboAudioChannels, GroupAudio);
  AddLabelledRow(*Grid, 3, "Sampling Rate :", ComboSamplingRate, GroupAudio);
  Grid->setColumnStretch(1, 1);
  // The settings grid gets stretch 1 and the volume column stays at its natural width to its
  // right.
  Row->addLayout(Grid, 1);

  // The volume: 0 at the top ("200%") to 10 at the bottom ("0%"); the arrow keys move the thumb
  // the way they point.
  auto* Volume = new QGridLayout;
  Volume->setVerticalSpacing(2);
  TrackBar1 = new QSlider(Qt::Vertical, GroupAudio);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setAccessibleName("Volume");
  // Values run from 0 to VolumeStepCount - 1, one step per tick. A page step of 1 makes Page Up
  // and Page Down move one step as well.
  TrackBar1->setRange(0, VolumeStepCount - 1);
  TrackBar1->setPageStep(1);
  TrackBar1->setInvertedAppearance(true);
  // With the appearance inverted, 0 is drawn at the top. With the controls inverted, Up lowers the
  // value, so the thumb moves the way the key points: from 5, Up gives 4 and the thumb rises.
  TrackBar1->setInvertedControls(true);
  TrackBar1->setTickPosition(QSlider::TicksLeft);
  TrackBar1->setTickInterval(1);
  LabelVolume = new QLabel("100%", GroupAudio);
  LabelVolume->setObjectName("LabelVolume");
  LabelVolume->setBuddy(TrackBar1);  // the slider's label, for a screen reader
  // The width fits the widest text, "200%", plus 2 pixels, so the label does not resize as the
  // value changes.
  LabelVolume->setMinimumWidth(LabelVolume->fontMetrics().horizontalAdvance("200%") + 2);
  auto* VolumeCaption = BoldLabel("Volume", GroupAudio);
  VolumeCaption->setBuddy(TrackBar1);
  Volume->addWidget(TrackBar1, 0, 0, Qt::AlignHCenter);
  Volume->addWidget(LabelVolume, 0, 1, Qt::AlignVCenter);
  Volume->addWidget(VolumeCaption, 1, 0, 1, 2, Qt::AlignHCenter);
  // Row 0 takes the group's spare height, so the slider grows and the caption stays at the bottom.
  Volume->setRowStretch(0, 1);
  Row->addLayout(Volume);
  return GroupAudio;
}

void TForm1::CreateStatusBar() {
  QStatusBar* StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  // The grip is off, so the status bar has no resize handle in its corner.
  StatusBar1->setSizeGripEnabled(false);
  LabelReady = new QLabel("Ready", StatusBar1);
  LabelReady->setObjectName("LabelReady");
  LabelReady->setAlignment(Qt::AlignCenter);
  LabelReady->setMinimumWidth(60);
  LabelStatus = new QLabel(StatusBar1);
  LabelStatus->setObjectName("LabelStatus");
  LabelStatus->setAlignment(Qt::AlignCenter);
  // A long message (the kept list's) is elided to the panel, never widening it over the progress
  // bar; the pointer shows it whole.
  LabelStatus->setFixedWidth(230);
  // TForm1::eventFilter sees this label's events before the label handles them.
  LabelStatus->installEventFilter(this);
  ProgressBar1 = new QProgressBar(StatusBar1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setAccessibleName("Conversion Progress");
  // Values are percentages from 0 to 100. No text is drawn on the bar.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedWidth(348);
  // The widgets are added left to right with addWidget, not addPermanentWidget, so a temporary
  // showMessage can cover them.
  StatusBar1->addWidget(LabelReady);
  StatusBar1->addWidget(LabelStatus);
  StatusBar1->addWidget(ProgressBar1);
}

void TForm1::CreateMenus() {
  // The & marks the Alt mnemonic: Alt+F opens File.
  MenuFile = menuBar()->addMenu("&File");
  MenuFile->setObjectName("MenuFile");
  ActionAddFile = MenuFile->addAction("&Add File");
  ActionAddFolder = MenuFile->addAction("Add F&older");
  ActionGoConvert = MenuFile->addAction("&Go Convert");
  ActionSaveRunReport = MenuFile->addAction("Save &Run Report...");
  ActionSaveRunReport->setObjectName("ActionSaveRunReport");
  MenuFile->addSeparator();
  // The separator sets Exit apart from the file actions.
  ActionExit = MenuFile->addAction(ThemeIcon("application-exit", QStyle::SP_DialogCloseButton), "E&xit");

  MenuOptions = menuBar()->addMenu("&Options");
  MenuOptions->setObjectName("MenuOptions");
  ActionAdditionalOptions = MenuOptions->addAction("&Set Additional Options");

  MenuHelp = menuBar()->addMenu("&Help");
  MenuHelp->setObjectName("MenuHelp");
  ActionOpenHelpFile = MenuHelp->addAction(ThemeIcon("help-contents", QStyle::SP_DialogHelpButton), "Open &HelpFile");
  MenuHelp->addSeparator();
  ActionVisitWebsite =
      MenuHelp->addAction(ThemeIcon("internet-web-browser", QStyle::SP_DriveNetIcon), "&Visit Our Website");
  MenuHelp->addSeparator();
  ActionAbout = MenuHelp->addAction(ThemeIcon("help-about", QStyle::SP_MessageBoxInformation), "&About");
}

void TForm1::CreatePopupMenu() {
  // Parented to ListView1, so the menu is destroyed with the list.
  PopupMenu1 = new QMenu(ListView1);
  PopupMenu1->setObjectName("PopupMenu1");
  ActionCheckAll = PopupMenu1->addAction("Check All Items");
  ActionUncheckAll = PopupMenu1->addAction("Uncheck All Items");
  PopupMenu1->addSeparator();
  ActionRemoveSelected = PopupMenu1->addAction("Remove Selected Items");
  ActionRemoveAll = PopupMenu1->addAction("Remove All Items");
  PopupMenu1->addSeparator();
  ActionMoveUp = PopupMenu1->addAction("Move Up");
  // Ctrl+Up and Ctrl+Down move the selected row.
  ActionMoveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  ActionMoveDown = PopupMenu1->addAction("Move Down");
  ActionMoveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  // The keys work wherever the list has the focus, with the menu closed.
  for (QAction* Move : {ActionMoveUp, ActionMoveDown}) {
    Move->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the list is what makes the shortcut work while the menu is hidden. With
    // WidgetWithChildrenShortcut, the shortcut fires only when the list or one of its children has
    // focus.
    ListView1->addAction(Move);
  }
  PopupMenu1->addSeparator();
  ActionPopupAddFolder = PopupMenu1->addAction("Add Folder");
  PopupMenu1->addSeparator();
  ActionPlaySelected =
      PopupMenu1->addAction(ThemeIcon("media-playback-start", QStyle::SP_MediaPlay), "Play Selected File");
  ActionShowLog = PopupMenu1->addAction("Show Log");
}

void TForm1::SetTabOrder() {
  // Lists 21 widgets from the top left to the volume slider. A new control has to be inserted here
  // to get a place in this chain.
  QWidget* const Order[] = {ButtonAddFile,     ButtonRemove,      ButtonClear,        ButtonStopConvert,
                            ButtonConvert,     ComboOutputFormat, EditOutputFolder,   ButtonBrowseForFolder,
                            ListView1,         ButtonPlay,        ButtonPause,        ButtonStop,
                            ComboVideoBitrate, ComboVideoCodec,   ComboVideoSize,     ComboVideoFramerate,
                            ComboAudioBitrate, ComboAudioCodec,   ComboAudioChannels, ComboSamplingRate,
                            TrackBar1};
  // Each adjacent pair is linked in turn. I = 1 links ButtonAddFile to ButtonRemove, and the last
  // pass, I = 20, links ComboSamplingRate to TrackBar1.
  for (std::size_t I = 1; I < std::size(Order); ++I) setTabOrder(Order[I - 1], Order[I]);
}
