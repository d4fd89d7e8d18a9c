#pragma once
// The five settings kept between runs: the output folder, the chosen output format, the overwrite
// switch, the format list's drop-down length and the letterbox choice. The program keeps them with
// QSettings; the tests with a plain map. The load and save steps are here, without Qt.

#include <cstdint>
#include <string>

// The values' names, as stored.
inline constexpr const char* OutputFolderValue = "Output Folder";
inline constexpr const char* OutputFormatValue = "ComboOutputFormat";
inline constexpr const char* OverwriteValue = "Overwrite";
inline constexpr const char* DropDownItemsValue = "DropDownItems";
inline constexpr const char* LetterBoxValue = "LetterBox";
inline constexpr const char* SimultaneousValue = "Simultaneous";
inline constexpr const char* KeepTagsValue = "KeepTags";
inline constexpr const char* CheckOutputsValue = "CheckOutputs";
inline constexpr const char* WriteReportValue = "WriteReport";
inline constexpr const char* SkipExistingValue = "SkipExisting";

// The drop-down length's range and default.
inline constexpr int32_t MinDropDownItems = 26;
inline constexpr int32_t MaxDropDownItems = 47;
inline constexpr int32_t DefaultDropDownItems = 27;

// Where the values live. A read that fails (no such value, or one that is not of the type asked
// for) returns false.
class TSettingsBackend {
 public:
  virtual ~TSettingsBackend() = default;
  // Opens the store, creating it when missing; false when it cannot be used.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool ReadString(const std::string& Name, std::string& Value) = 0;
  // True when a value of that name exists, of whatever type.
  virtual bool Exists(const std::string& Name) = 0;
  virtual bool ReadInteger(const std::string& Name, int32_t& Value) = 0;
  virtual bool WriteString(const std::string& Name, const std::string& Value) = 0;
  virtual bool WriteInteger(const std::string& Name, int32_t Value) = 0;
};

// The controls the values come from and go to: the main window's folder and format list and the
// Additional Options dialog's switch, drop-down length and letterbox list.
class TSettingsControls {
 public:
  virtual ~TSettingsControls() = default;
  virtual std::string OutputFolder() const = 0;
  virtual void SetOutputFolder(const std::string& Folder) = 0;
  // The chosen entry of the format list, -1 for none; an index past the end chooses none.
  virtual int32_t OutputFormatIndex() const = 0;
  virtual void ChooseOutputFormat(int32_t Index) = 0;
  virtual bool Overwrite() const = 0;
  virtual void SetOverwrite(bool Overwrite) = 0;
  // Setting a new value runs the dialog's value-change step (a fresh format selection).
  virtual int32_t DropDownItems() const = 0;
  virtual void SetDropDownItems(int32_t Count) = 0;
  virtual int32_t LetterBoxIndex() const = 0;
  virtual void ChooseLetterBox(int32_t Index) = 0;
};

// Applies the stored values in order. A value that cannot be read ends the load there: what was
// applied stays, the later controls keep what they hold, and the current state of all five values
// is saved. A missing output folder reads as the empty text.
void LoadSettings(TSettingsBackend& Store, TSettingsControls& Controls);
// Writes all five values; the first error ends the save silently.
void SaveSettings(TSettingsBackend& Store, const TSettingsControls& Controls);

// "Simultaneous conversions", kept beside the five but loaded and saved on its own, so that it can
// neither end their load nor make it write them: a missing, unreadable or non-positive value, or a
// store that cannot be opened, reads as 1 (one conversion at a time).
int32_t LoadSimultaneous(TSettingsBackend& Store);
// An error is not reported.
void SaveSimultaneous(TSettingsBackend& Store, int32_t Count);

// "Keep titles and authors", kept the same way as "Simultaneous": 0 turns it off; a missing or
// unreadable value, or a store that cannot be opened, reads as on.
bool LoadKeepTags(TSettingsBackend& Store);
// Writes 1 or 0; an error is not reported.
void SaveKeepTags(TSettingsBackend& Store, bool Keep);

// "Skip files already converted", kept the same way, but off when missing or unreadable.
bool LoadSkipExisting(TSettingsBackend& Store);
void SaveSkipExisting(TSettingsBackend& Store, bool Skip);

// "Check each output by decoding it", kept as "Keep titles and authors" is: on when missing.
bool LoadCheckOutputs(TSettingsBackend& Store);
void SaveCheckOutputs(TSettingsBackend& Store, bool Check);

// "Write a report beside the outputs", kept as "Skip files already converted" is: off when missing.
bool LoadWriteReport(TSettingsBackend& Store);
void SaveWriteReport(TSettingsBackend& Store, bool Write);
