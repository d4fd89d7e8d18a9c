// Loading and saving the five settings, on a plain map in place of the program's settings file.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <variant>

#include "SettingsStore.h"

namespace {

using TStoredValue = std::variant<std::string, int32_t>;

class TMapStore : public TSettingsBackend {
 public:
  bool Open() override { return Openable; }
  void Close() override {}
  bool Exists(const std::string& Name) override { return Values.count(Name) > 0; }
  bool ReadString(const std::string& Name, std::string& Value) override { return Read(Name, Value); }
  bool ReadInteger(const std::string& Name, int32_t& Value) override { return Read(Name, Value); }
  bool WriteString(const std::string& Name, const std::string& Value) override { return Write(Name, Value); }
  bool WriteInteger(const std::string& Name, int32_t Value) override { return Write(Name, Value); }

  std::map<std::string, TStoredValue> Values;
  bool Openable = true;
  int WritesLeft = 1000;  // the write after these fails

 private:
  template <typename T>
  bool Read(const std::string& Name, T& Value) {
    const auto Found = Values.find(Name);
    // A name that holds the other alternative is a read failure just like a missing name, which is
    // how the tests model a folder stored as a number or "Overwrite" stored as text.
    if (Found == Values.end() || !std::holds_alternative<T>(Found->second)) return false;
    Value = std::get<T>(Found->second);
    return true;
  }
  bool Write(const std::string& Name, TStoredValue Value) {
    // The post-decrement compares the old count, so with WritesLeft at 2 the first two writes
    // succeed and the third fails; the count keeps falling below zero, so every later write fails
    // too.
    if (WritesLeft-- <= 0) return false;
    Values[Name] = std::move(Value);
    return true;
  }
};

// The controls as the windows start: entry 0 of the 49 formats, unchecked, 27, "None".
class TPlainControls : public TSettingsControls {
 public:
  std::string OutputFolder() const override { return Folder; }
  void SetOutputFolder(const std::string& Value) override { Folder = Value; }
  int32_t OutputFormatIndex() const override { return Format; }
  // Any index below 49 is kept as given, negative ones included, while 49 and above become -1, the
  // control with nothing chosen.
  void ChooseOutputFormat(int32_t Index) override { Format = Index < 49 ? Index : -1; }
  bool Overwrite() const override { return OverwriteOn; }
  void SetOverwrite(bool Value) override { OverwriteOn = Value; }
  int32_t DropDownItems() const override { return DropDown; }
  // FormatSelections counts only calls that change the count, so a load that never sets a
  // different drop-down size leaves it at 0.
  void SetDropDownItems(int32_t Count) override {
    if (Count != DropDown) ++FormatSelections;
    DropDown = Count;
  }
  int32_t LetterBoxIndex() const override { return LetterBox; }
  // Only letter-box entries 0 and 1 exist; any higher index becomes -1.
  void ChooseLetterBox(int32_t Index) override { LetterBox = Index < 2 ? Index : -1; }

  std::string Folder = "typed before loading";
  int32_t Format = 0, DropDown = 27, LetterBox = 0;
  bool OverwriteOn = false;
  int FormatSelections = 0;
};

// The five names and values a first run writes; the other tests start from this map so that only
// the names a case changes differ.
const std::map<std::string, TStoredValue> Defaults = {{"Output Folder", std::string()},
                                                      {"ComboOutputFormat", 0},
                                                      {"Overwrite", 0},
                                                      {"DropDownItems", 27},
                                                      {"LetterBox", 0}};

// The store starts empty, and the load ends with exactly the five defaults written; the folder
// ends empty instead of keeping the text typed before loading.
TEST(SettingsStore, FirstRunWritesTheDefaults) {
  TMapStore Store;
  TPlainControls Controls;
  LoadSettings(Store, Controls);
  EXPECT_EQ(Controls.Folder, "");  // a missing folder reads as empty, then the format fails
  EXPECT_EQ(Controls.Format, 0);
  EXPECT_EQ(Store.Values, Defaults);
}

TEST(SettingsStore, StoredValuesAreAppliedWithTheirRules) {
  struct TCase {
    const char* What;
    std::map<std::string, TStoredValue> Changed;
    int32_t Format, DropDown, LetterBox;
    bool Overwrite;
  };
  // Worked rules: Overwrite 7 reads as on, so any nonzero number counts; drop-down 99 becomes 47
  // and 10 becomes 26, so the count is held within 26 to 47; a stored format of -1 leaves entry 0
  // chosen, while 60 reaches the control and becomes -1.
  const TCase Cases[] = {
      {"all five",
       {{"ComboOutputFormat", 5}, {"Overwrite", 7}, {"DropDownItems", 40}, {"LetterBox", 1}},
       5,
       40,
       1,
       true},
      {"drop-down above the range", {{"DropDownItems", 99}}, 0, 47, 0, false},
      {"drop-down below the range", {{"DropDownItems", 10}}, 0, 26, 0, false},
      {"no format chosen", {{"ComboOutputFormat", -1}}, 0, 27, 0, false},
      {"a format past the end", {{"ComboOutputFormat", 60}}, -1, 27, 0, false},
  };
  for (const TCase& Case : Cases) {
    TMapStore Store;
    Store.Values = Defaults;
    Store.Values["Output Folder"] = std::string("/home/me/Videos");
    for (const auto& [Name, Value] : Case.Changed) Store.Values[Name] = Value;
    // The snapshot is taken after the case's changes, so the last check proves a load that reads
    // all five writes nothing back.
    const auto Stored = Store.Values;
    TPlainControls Controls;
    LoadSettings(Store, Controls);
    EXPECT_EQ(Controls.Folder, "/home/me/Videos") << Case.What;
    EXPECT_EQ(Controls.Format, Case.Format) << Case.What;
    EXPECT_EQ(Controls.OverwriteOn, Case.Overwrite) << Case.What;
    EXPECT_EQ(Controls.DropDown, Case.DropDown) << Case.What;
    EXPECT_EQ(Controls.LetterBox, Case.LetterBox) << Case.What;
    EXPECT_EQ(Store.Values, Stored) << Case.What << ": a complete load writes nothing";
  }
}

TEST(SettingsStore, AValueThatCannotBeReadEndsTheLoadAndAllFiveAreSaved) {
  struct TCase {
    const char* What;
    const char* Name;
    std::optional<TStoredValue> Value;  // none: deleted
  };
  // Both cases spoil the third of the five values, so the folder and format are read and applied
  // before the load stops.
  const TCase Cases[] = {
      {"Overwrite deleted", "Overwrite", std::nullopt},
      {"Overwrite as text", "Overwrite", std::string("yes")},
  };
  for (const TCase& Case : Cases) {
    TMapStore Store;
    Store.Values = {{"Output Folder", std::string("/data")},
                    {"ComboOutputFormat", 3},
                    {"Overwrite", 1},
                    {"DropDownItems", 40},
                    {"LetterBox", 1}};
    if (Case.Value)
      Store.Values[Case.Name] = *Case.Value;
    else
      Store.Values.erase(Case.Name);
    TPlainControls Controls;
    LoadSettings(Store, Controls);
    // The folder and the format were applied; the later controls keep their defaults.
    EXPECT_EQ(Controls.Folder, "/data") << Case.What;
    EXPECT_EQ(Controls.Format, 3) << Case.What;
    EXPECT_FALSE(Controls.OverwriteOn) << Case.What;
    EXPECT_EQ(Controls.DropDown, 27) << Case.What;
    EXPECT_EQ(Controls.FormatSelections, 0) << Case.What;
    // After the load stops, all five are written from the controls, so Overwrite, DropDownItems
    // and LetterBox take the control values 0, 27 and 0 even though the store held 1, 40 and 1.
    const std::map<std::string, TStoredValue> Saved = {{"Output Folder", std::string("/data")},
                                                       {"ComboOutputFormat", 3},
                                                       {"Overwrite", 0},
                                                       {"DropDownItems", 27},
                                                       {"LetterBox", 0}};
    EXPECT_EQ(Store.Values, Saved) << Case.What;
  }
}

TEST(SettingsStore, AFolderOfAnotherTypeIsAReadFailure) {
  TMapStore Store;
  Store.Values = Defaults;
  // An integer under the folder's name fails the string read; the control keeps its typed text,
  // and that text is what gets written back in place of 12.
  Store.Values["Output Folder"] = 12;
  TPlainControls Controls;
  LoadSettings(Store, Controls);
  EXPECT_EQ(Controls.Folder, "typed before loading");
  EXPECT_EQ(Store.Values["Output Folder"], TStoredValue(std::string("typed before loading")));
}

TEST(SettingsStore, SaveErrorsEndTheSaveSilently) {
  TMapStore Store;
  TPlainControls Controls;
  Controls.Folder = "/out";
  Controls.Format = 7;
  // Only the folder and format writes succeed; the store ends with those two names and none of the
  // three after them.
  Store.WritesLeft = 2;
  SaveSettings(Store, Controls);
  EXPECT_EQ(Store.Values,
            (std::map<std::string, TStoredValue>{{"Output Folder", std::string("/out")}, {"ComboOutputFormat", 7}}));
  // A store that cannot be opened: nothing is applied or written, nothing is raised.
  TMapStore Closed;
  // With Open failing, LoadSettings returns without touching the controls or writing any value.
  Closed.Openable = false;
  LoadSettings(Closed, Controls);
  EXPECT_EQ(Controls.Folder, "/out");
  EXPECT_TRUE(Closed.Values.empty());
}

}  // namespace

// The simultaneous count is stored under its own name beside the five; zero, negative, text and
// missing values all read as 1, and a store that cannot be opened also gives 1.
TEST(SettingsStore, SimultaneousReadsAsOneUnlessAPositiveNumberIsKept) {
  struct TCase {
    const char* What;
    std::optional<TStoredValue> Value;  // none: missing
    int32_t Expected;
  };
  const TCase Cases[] = {{"missing", std::nullopt, 1},
                         {"kept", 3, 3},
                         {"text", std::string("two"), 1},
                         {"zero", 0, 1},
                         {"negative", -4, 1}};
  for (const TCase& Case : Cases) {
    TMapStore Store;
    Store.Values = Defaults;
    if (Case.Value) Store.Values[SimultaneousValue] = *Case.Value;
    const auto Stored = Store.Values;
    TPlainControls Controls;
    // The five load as they would without it, and nothing is written.
    LoadSettings(Store, Controls);
    // LoadSimultaneous reads the store on its own, after LoadSettings has run, and must write
    // nothing either way.
    EXPECT_EQ(LoadSimultaneous(Store), Case.Expected) << Case.What;
    EXPECT_EQ(Store.Values, Stored) << Case.What;
  }
  TMapStore Store;
  // A count saved on an empty store reads back unchanged, so saving writes the integer under
  // SimultaneousValue.
  SaveSimultaneous(Store, 4);
  EXPECT_EQ(LoadSimultaneous(Store), 4);
  TMapStore Closed;
  Closed.Openable = false;
  EXPECT_EQ(LoadSimultaneous(Closed), 1);
}

// The switches kept on their own: "KeepTags" and "CheckOutputs" on unless 0 is kept, "SkipExisting"
// and "WriteReport" off unless a number other than 0 is.
TEST(SettingsStore, SwitchesReadAsTheirDefaultUnlessANumberIsKept) {
  struct TSwitch {
    const char* Name;
    bool Default;
    // Each switch carries its own loader and saver, so one loop checks all four switches against
    // the same cases.
    bool (*Load)(TSettingsBackend&);
    void (*Save)(TSettingsBackend&, bool);
  };
  const TSwitch Switches[] = {{KeepTagsValue, true, LoadKeepTags, SaveKeepTags},
                              {SkipExistingValue, false, LoadSkipExisting, SaveSkipExisting},
                              {CheckOutputsValue, true, LoadCheckOutputs, SaveCheckOutputs},
                              {WriteReportValue, false, LoadWriteReport, SaveWriteReport}};
  struct TCase {
    const char* What;
    std::optional<TStoredValue> Value;  // none: missing
    std::optional<bool> Expected;       // none: the switch's default
  };
  // The text case expects the switch's default, so a string where an integer is expected reads
  // like a missing value.
  const TCase Cases[] = {
      {"missing", std::nullopt, std::nullopt}, {"off", 0, false}, {"on", 1, true}, {"text", std::string("no"), {}}};
  for (const TSwitch& Switch : Switches) {
    for (const TCase& Case : Cases) {
      TMapStore Store;
      Store.Values = Defaults;
      if (Case.Value) Store.Values[Switch.Name] = *Case.Value;
      const auto Stored = Store.Values;
      TPlainControls Controls;
      // The five load as they would without it, and nothing is written.
      LoadSettings(Store, Controls);
      EXPECT_EQ(Switch.Load(Store), Case.Expected.value_or(Switch.Default)) << Switch.Name << ": " << Case.What;
      EXPECT_EQ(Store.Values, Stored) << Case.What;
    }
    TMapStore Store;
    // Saving the opposite of the default stores it as integer 0 or 1; for example KeepTags, on by
    // default, saved off leaves 0 under its name.
    Switch.Save(Store, !Switch.Default);
    EXPECT_EQ(Store.Values[Switch.Name], TStoredValue(Switch.Default ? 0 : 1));
    EXPECT_EQ(Switch.Load(Store), !Switch.Default);
    TMapStore Closed;
    Closed.Openable = false;
    // A store that cannot be opened yields the switch's default rather than an error.
    EXPECT_EQ(Switch.Load(Closed), Switch.Default);
  }
}
