/*
 * Reads and writes the kept settings directly on the widgets of the main window and the Additional
 * Options dialog. Lists are set through ChooseItem, which turns an out-of-range index into no
 * selection. The output format is chosen with its signals blocked.
 */
#include "WindowSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include "FormatComboBox.h"
#include "Unit1.h"
#include "Unit4.h"

namespace {

// An index past the end chooses nothing.
void ChooseItem(QComboBox& Combo, int32_t Index) {
  // A stored index of 5 on a three-item list clears the list (-1) rather than leaving its old item
  // chosen.
  Combo.setCurrentIndex(Index >= 0 && Index < Combo.count() ? Index : -1);
}

}  // namespace

// Matching by text, not currentIndex, means typed text that is no item gives -1; typing "foo"
// stores -1.
int ChosenItem(const QComboBox& Combo) { return Combo.findText(Combo.currentText()); }

std::string TWindowSettings::OutputFolder() const { return FForm1.EditOutputFolder->text().toStdString(); }

void TWindowSettings::SetOutputFolder(const std::string& Folder) {
  FForm1.EditOutputFolder->setText(QString::fromStdString(Folder));
}

int32_t TWindowSettings::OutputFormatIndex() const { return FForm1.ComboOutputFormat->currentIndex(); }

void TWindowSettings::ChooseOutputFormat(int32_t Index) {
  // The blocker silences the list's change signals until the function returns, so restoring the
  // index runs no selection handler.
  const QSignalBlocker Silent(FForm1.ComboOutputFormat);
  ChooseItem(*FForm1.ComboOutputFormat, Index);
}

bool TWindowSettings::Overwrite() const { return FForm4.CheckBoxOverWrite->isChecked(); }

void TWindowSettings::SetOverwrite(bool Overwrite) { FForm4.CheckBoxOverWrite->setChecked(Overwrite); }

int32_t TWindowSettings::DropDownItems() const { return FForm4.SpinEdit1->value(); }

// QSpinBox clamps Count to its own range, so an out-of-range kept value is stored back clamped.
void TWindowSettings::SetDropDownItems(int32_t Count) { FForm4.SpinEdit1->setValue(Count); }

int32_t TWindowSettings::LetterBoxIndex() const { return ChosenItem(*FForm4.ComboLetterBox); }

void TWindowSettings::ChooseLetterBox(int32_t Index) { ChooseItem(*FForm4.ComboLetterBox, Index); }
