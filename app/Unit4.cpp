/*
 * Builds the Additional Options dialog and keeps the main window in step with it: each control
 * change is passed straight into TForm1 through its setters, its queue or its chooser's lists. The
 * constructor creates the controls, then connects them, then loads them. A stored value that
 * differs from a control's default therefore fires that control's handler and reaches the main
 * window while loading. SaveSettings writes the same values back through a TQtSettingsBackend. The
 * dialog holds a reference to TForm1 and is also its child.
 */
#include "Unit4.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "Icons.h"
#include "QtSettingsStore.h"
#include "SettingsStore.h"
#include "Unit1.h"
#include "WindowFont.h"
#include "WindowSettings.h"

namespace {

// A list that also takes typed text; typing never adds an item.
QComboBox* TypableList(const QStringList& Items, const QString& Name, int Width, QWidget* Parent) {
  // Editable with NoInsert: typed text shows in the edit field, but pressing Enter never adds it
  // to the list. The first item starts selected.
  auto* Combo = new QComboBox(Parent);
  Combo->setObjectName(Name);
  Combo->setEditable(true);
  Combo->setInsertPolicy(QComboBox::NoInsert);
  Combo->addItems(Items);
  Combo->setCurrentIndex(0);
  Combo->setMinimumWidth(Width);
  return Combo;
}

// A caption for Control; the screen reader names the control by it.
QLabel* Caption(const QString& Text, QWidget* Control, QWidget* Parent) {
  // The accessible name is the caption trimmed, with a trailing colon removed and trimmed again.
  // For example, "Video Zoom : " becomes "Video Zoom :", then "Video Zoom ", then "Video Zoom".
  auto* Label = new QLabel(Text, Parent);
  Label->setBuddy(Control);
  QString Name = Text.trimmed();
  if (Name.endsWith(':')) Name = Name.chopped(1).trimmed();
  Control->setAccessibleName(Name);
  return Label;
}

}  // namespace

TForm4::TForm4(TForm1& Form1) : QDialog(&Form1), FForm1(Form1) {
  UseVistaFont(*this);
  setObjectName("Form4");
  setWindowTitle("Additional Options");
  setWindowIcon(ThemeIcon("preferences-system", QStyle::SP_FileDialogDetailedView));
  // Stays above other windows, the main window included, while it is open.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  CreateControls();
  ConnectControls();
  LoadSettings();
}

void TForm4::CreateControls() {
  auto* GroupVideoOptions = new QGroupBox(" Video Options ", this);
  ComboLetterBox = TypableList({"None", "LetterBox"}, "ComboLetterBox", 118, GroupVideoOptions);
  ComboAspectRatio4 =
      TypableList({"Original", "4:3 (Standard", "16:9 (Wide Screen)"}, "ComboAspectRatio4", 112, GroupVideoOptions);
  auto* VideoGrid = new QGridLayout(GroupVideoOptions);
  // Captions are in row 0 and their lists in row 1. Column 2 is empty and stretches, which keeps
  // both lists on the left.
  VideoGrid->addWidget(Caption("Video Zoom : ", ComboLetterBox, GroupVideoOptions), 0, 0);
  VideoGrid->addWidget(ComboLetterBox, 1, 0);
  VideoGrid->addWidget(Caption("Aspect Ratio : ", ComboAspectRatio4, GroupVideoOptions), 0, 1);
  VideoGrid->addWidget(ComboAspectRatio4, 1, 1);
  VideoGrid->setColumnStretch(2, 1);
  VideoGrid->setHorizontalSpacing(24);

  auto* GroupGeneralOptions = new QGroupBox(" General Options ", this);
  CheckBoxOverWrite = new QCheckBox("Overwrite Existing File With The Same Name", GroupGeneralOptions);
  CheckBoxOverWrite->setObjectName("CheckBoxOverWrite");
  SpinEdit1 = new QSpinBox(GroupGeneralOptions);
  SpinEdit1->setObjectName("SpinEdit1");
  // The count stays between MinDropDownItems and MaxDropDownItems and starts at
  // DefaultDropDownItems until LoadSettings runs.
  SpinEdit1->setRange(MinDropDownItems, MaxDropDownItems);
  SpinEdit1->setValue(DefaultDropDownItems);
  // The width is the spin box's hint, or 40 pixels if the hint is narrower.
  SpinEdit1->setFixedWidth(std::max(40, SpinEdit1->sizeHint().width()));
  auto* DropDownRow = new QHBoxLayout;
  DropDownRow->addWidget(SpinEdit1);
  DropDownRow->addWidget(Caption("Drop Down Items in Output Format List", SpinEdit1, GroupGeneralOptions), 1);
  SpinSimultaneous = new QSpinBox(GroupGeneralOptions);
  SpinSimultaneous->setObjectName("SpinSimultaneous");
  // The top is this machine's thread count. idealThreadCount can report less than 1, and the max
  // keeps the range from ever being empty.
  SpinSimultaneous->setRange(1, std::max(1, QThread::idealThreadCount()));
  SpinSimultaneous->setValue(1);
  SpinSimultaneous->setFixedWidth(SpinEdit1->width());
  auto* SimultaneousRow = new QHBoxLayout;
  SimultaneousRow->addWidget(SpinSimultaneous);
  SimultaneousRow->addWidget(Caption("Simultaneous conversions", SpinSimultaneous, GroupGeneralOptions), 1);
  CheckBoxKeepTags = new QCheckBox("Keep titles and authors", GroupGeneralOptions);
  CheckBoxKeepTags->setObjectName("CheckBoxKeepTags");
  // Keep tags starts checked and skip existing starts unchecked. These defaults hold until
  // LoadSettings replaces them.
  CheckBoxKeepTags->setChecked(true);
  CheckBoxKeepTags->setToolTip("Each output keeps its file's own title, author, copyright and comment");
  CheckBoxSkipExisting = new QCheckBox("Skip files already converted", GroupGeneralOptions);
  CheckBoxSkipExisting->setObjectName("CheckBoxSkipExisting");
  CheckBoxSkipExisting->setToolTip("A file whose whole output is already in the output folder is not converted again");
  CheckBoxCheckOutputs = new QCheckBox("Check each output by decoding it", GroupGeneralOptions);
  CheckBoxCheckOutputs->setObjectName("CheckBoxCheckOutputs");
  CheckBoxCheckOutputs->setChecked(true);
  CheckBoxCheckOutputs->setToolTip(
      "Each output is read back whole before it takes its name; one that does not decode as it was written fails");
  CheckBoxWriteReport = new QCheckBox("Write a report beside the outputs", GroupGeneralOptions);
  CheckBoxWriteReport->setObjectName("CheckBoxWriteReport");
  CheckBoxWriteReport->setToolTip(
      "Each finished file's record and its output's checksum are added to vantaro-report.jsonl and SHA256SUMS in "
      "the output folder");
  auto* GeneralColumn = new QVBoxLayout(GroupGeneralOptions);
  GeneralColumn->addWidget(CheckBoxOverWrite);
  GeneralColumn->addWidget(CheckBoxKeepTags);
  GeneralColumn->addWidget(CheckBoxSkipExisting);
  GeneralColumn->addWidget(CheckBoxCheckOutputs);
  GeneralColumn->addWidget(CheckBoxWriteReport);
  GeneralColumn->addSpacing(12);
  GeneralColumn->addLayout(DropDownRow);
  GeneralColumn->addLayout(SimultaneousRow);
  GeneralColumn->addStretch(1);

  ButtonDone = new QPushButton("Done", this);
  ButtonDone->setObjectName("ButtonDone");
  ButtonDone->setFixedSize(118, 42);
  ButtonDone->setDefault(true);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(12, 15, 14, 12);
  Layout->setSpacing(15);
  Layout->addWidget(GroupVideoOptions);
  Layout->addWidget(GroupGeneralOptions, 1);
  Layout->addWidget(ButtonDone, 0, Qt::AlignRight);
  // The hint is widened to at least 427×313. For example, a 400×350 hint gives 427×350. The size
  // is then fixed.
  setFixedSize(sizeHint().expandedTo(QSize(427, 313)));

  // Tab goes as the eye reads the dialog, top to bottom, not in the order the controls were made.
  QWidget* const Order[] = {
      ComboLetterBox,       ComboAspectRatio4,   CheckBoxOverWrite, CheckBoxKeepTags, CheckBoxSkipExisting,
      CheckBoxCheckOutputs, CheckBoxWriteReport, SpinEdit1,         SpinSimultaneous, ButtonDone};
  // Index = 1 links ComboLetterBox to ComboAspectRatio4, and the last pass links SpinSimultaneous
  // to ButtonDone.
  for (std::size_t Index = 1; Index < std::size(Order); ++Index) setTabOrder(Order[Index - 1], Order[Index]);
}

void TForm4::ConnectControls() {
  // Only changes after creation reach the main window: the lists' first choice is not one.
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
  connect(ComboAspectRatio4, &QComboBox::currentTextChanged, this, [this] { ComboAspectRatio4Change(); });
  // Each check box passes its new state straight to the matching TForm1 setter.
  connect(CheckBoxOverWrite, &QCheckBox::toggled, this, [this](bool Checked) { FForm1.SetOverwrite(Checked); });
  connect(CheckBoxKeepTags, &QCheckBox::toggled, this, [this](bool Checked) { FForm1.SetKeepTags(Checked); });
  connect(CheckBoxSkipExisting, &QCheckBox::toggled, this, [this](bool Checked) { FForm1.SetSkipExisting(Checked); });
  connect(CheckBoxCheckOutputs, &QCheckBox::toggled, this, [this](bool Checked) { FForm1.SetCheckOutputs(Checked); });
  connect(CheckBoxWriteReport, &QCheckBox::toggled, this, [this](bool Checked) { FForm1.SetWriteReport(Checked); });
  // The "Video Zoom" choice is kept between runs but changes no conversion.
  connect(ButtonDone, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm4::LoadSettings() {
  // The :: reaches the free LoadSettings, which this member function would otherwise hide. It
  // fills controls through a TWindowSettings built from both windows, and the extra options below
  // come from the same store.
  TQtSettingsBackend Store;
  TWindowSettings Controls(FForm1, *this);
  ::LoadSettings(Store, Controls);
  // The spin box keeps the count within this machine's threads.
  SpinSimultaneous->setValue(LoadSimultaneous(Store));
  CheckBoxKeepTags->setChecked(LoadKeepTags(Store));
  CheckBoxSkipExisting->setChecked(LoadSkipExisting(Store));
  CheckBoxCheckOutputs->setChecked(LoadCheckOutputs(Store));
  CheckBoxWriteReport->setChecked(LoadWriteReport(Store));
}

void TForm4::SaveSettings() {
  TQtSettingsBackend Store;
  // Writes the same values, in the same order, that LoadSettings reads.
  const TWindowSettings Controls(FForm1, *this);
  ::SaveSettings(Store, Controls);
  SaveSimultaneous(Store, SpinSimultaneous->value());
  SaveKeepTags(Store, CheckBoxKeepTags->isChecked());
  SaveSkipExisting(Store, CheckBoxSkipExisting->isChecked());
  SaveCheckOutputs(Store, CheckBoxCheckOutputs->isChecked());
  SaveWriteReport(Store, CheckBoxWriteReport->isChecked());
}

void TForm4::SpinEdit1Change() {
  // As if the user chose the current format again: the setting lists go back to its defaults.
  FForm1.Queue().DropDownItems = SpinEdit1->value();
  FForm1.Queue().SelectFormat();
}

void TForm4::ComboAspectRatio4Change() {
  // The list is editable, so currentTextChanged also fires as text is typed. This then runs once
  // for each change, with whatever ChosenItem makes of the current text.
  FForm1.Chooser().Lists.ComboAspectRatio.Choose(ChosenItem(*ComboAspectRatio4));
}
