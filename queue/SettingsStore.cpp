/*
 * Loads and saves the kept settings through a TSettingsBackend onto a TSettingsControls. The five
 * main values share one open session and load in a fixed order. The first value that cannot be
 * read stops the load, and then the whole current state is written back, so the store ends up
 * complete. Simultaneous conversions and the four switches each open the store, read or write one
 * value and close it again on their own, falling back to defaults.
 */
#include "SettingsStore.h"

#include <algorithm>

namespace {

// The load's steps; false at the first value that cannot be read.
bool ApplyStoredValues(TSettingsBackend& Store, TSettingsControls& Controls) {
  std::string Folder;
  if (!Store.ReadString(OutputFolderValue, Folder)) {
    // Only a folder that is not there at all reads as the empty text; one of another type fails.
    if (Store.Exists(OutputFolderValue)) return false;
    Folder.clear();
  }
  Controls.SetOutputFolder(Folder);

  int32_t Value = 0;
  if (!Store.ReadInteger(OutputFormatValue, Value)) return false;
  // A negative stored index leaves the control as it is.
  if (Value >= 0) Controls.ChooseOutputFormat(Value);

  if (!Store.ReadInteger(OverwriteValue, Value)) return false;
  Controls.SetOverwrite(Value != 0);

  if (!Store.ReadInteger(DropDownItemsValue, Value)) return false;
  // A stored length outside the range is pulled into it, so 50 becomes 47 and 10 becomes 26; a
  // negative one is ignored.
  if (Value >= 0) Controls.SetDropDownItems(std::clamp(Value, MinDropDownItems, MaxDropDownItems));

  if (!Store.ReadInteger(LetterBoxValue, Value)) return false;
  if (Value >= 0) Controls.ChooseLetterBox(Value);
  return true;
}

}  // namespace

void LoadSettings(TSettingsBackend& Store, TSettingsControls& Controls) {
  const bool Opened = Store.Open();
  // ApplyStoredValues runs only on an opened store, and Close follows only a successful Open.
  const bool Complete = Opened && ApplyStoredValues(Store, Controls);
  if (Opened) Store.Close();
  // A failed open also counts as incomplete; the save then tries to open the store again.
  if (!Complete) SaveSettings(Store, Controls);
}

void SaveSettings(TSettingsBackend& Store, const TSettingsControls& Controls) {
  if (!Store.Open()) return;
  // Each write happens only while the ones before it succeeded.
  (void)(Store.WriteString(OutputFolderValue, Controls.OutputFolder()) &&
         Store.WriteInteger(OutputFormatValue, Controls.OutputFormatIndex()) &&
         Store.WriteInteger(OverwriteValue, Controls.Overwrite() ? 1 : 0) &&
         Store.WriteInteger(DropDownItemsValue, Controls.DropDownItems()) &&
         Store.WriteInteger(LetterBoxValue, Controls.LetterBoxIndex()));
  Store.Close();
}

int32_t LoadSimultaneous(TSettingsBackend& Store) {
  if (!Store.Open()) return 1;
  int32_t Count = 1;
  // A stored 0 or -3 reads as 1, as does a missing value.
  if (!Store.ReadInteger(SimultaneousValue, Count) || Count < 1) Count = 1;
  Store.Close();
  return Count;
}

namespace {

// A switch kept on its own: 0 is off, any other number on; missing or unreadable gives Default.
bool LoadSwitch(TSettingsBackend& Store, const char* Name, bool Default) {
  if (!Store.Open()) return Default;
  int32_t Value = Default ? 1 : 0;
  // After a failed read Value is set back to the default, whatever the backend left in it.
  if (!Store.ReadInteger(Name, Value)) Value = Default ? 1 : 0;
  Store.Close();
  return Value != 0;
}

void SaveSwitch(TSettingsBackend& Store, const char* Name, bool On) {
  if (!Store.Open()) return;
  (void)Store.WriteInteger(Name, On ? 1 : 0);
  Store.Close();
}

}  // namespace

bool LoadKeepTags(TSettingsBackend& Store) { return LoadSwitch(Store, KeepTagsValue, true); }

void SaveKeepTags(TSettingsBackend& Store, bool Keep) { SaveSwitch(Store, KeepTagsValue, Keep); }

bool LoadSkipExisting(TSettingsBackend& Store) { return LoadSwitch(Store, SkipExistingValue, false); }

void SaveSkipExisting(TSettingsBackend& Store, bool Skip) { SaveSwitch(Store, SkipExistingValue, Skip); }

bool LoadCheckOutputs(TSettingsBackend& Store) { return LoadSwitch(Store, CheckOutputsValue, true); }

void SaveCheckOutputs(TSettingsBackend& Store, bool Check) { SaveSwitch(Store, CheckOutputsValue, Check); }

bool LoadWriteReport(TSettingsBackend& Store) { return LoadSwitch(Store, WriteReportValue, false); }

void SaveWriteReport(TSettingsBackend& Store, bool Write) { SaveSwitch(Store, WriteReportValue, Write); }

// Counts below 1 are stored as 1, so 0 is written as 1.
void SaveSimultaneous(TSettingsBackend& Store, int32_t Count) {
  if (!Store.Open()) return;
  (void)Store.WriteInteger(SimultaneousValue, std::max(1, Count));
  Store.Close();
}
