#pragma once
// The main window's side of the profiles: the format list, the format selection that fills the
// setting lists for the chosen row, and the output options built from the lists' choices.

#include <cstdint>
#include <string>

#include "SettingList.h"
#include "TaskOptions.h"

class TProfileChooser {
 public:
  explicit TProfileChooser(const TProfileLists& ALists) : Lists(ALists) {}

  // Fills the format list with the 39 formats and 4 separators, shows them all when opened and
  // chooses the first.
  void FillComboOutputFormat();
  // Finds the row shown by the format list, takes its extension and fills the setting lists with
  // its defaults. A text that matches no row changes nothing.
  void FillProfileLists();
  // Run whenever the chosen format changes: a separator puts the previous entry back and changes
  // nothing else; any other entry fills the lists for its row.
  void SelectFormat();
  // Fills OutputOptions from the lists' choices; the caller resets it first. ARow, the file-list row
  // being converted, does not change the result. May throw TConvertError.
  void BuildOutputOptions(int32_t ARow);

  TProfileLists Lists;
  // The extension of the row chosen last, upper case without the dot; empty before the first choice.
  std::string OutputExtension;
  // The format list entry chosen last that was not a separator.
  int32_t LastFormatIndex = 0;
  TOutputOptions OutputOptions;
};

// Runs the list filler of a catalogue row; placeholders have none.
void FillRowLists(const TProfileLists& Lists, int32_t ProfileId);
