#pragma once
// The kept settings in the user's configuration folder: QSettings("Kelbrin", "Vantaro"), an INI file
// at $XDG_CONFIG_HOME/Kelbrin/Vantaro.conf. An INI file has no value types, so a value reads as an
// integer only when its text is a whole number; anything else, or no value at all, is a read failure.

#include <QSettings>
#include <memory>

#include "SettingsStore.h"

class TQtSettingsBackend : public TSettingsBackend {
 public:
  TQtSettingsBackend();
  ~TQtSettingsBackend() override;

  // False when the file cannot be read or is not a settings file.
  bool Open() override;
  // Writes what was set to the file.
  void Close() override;
  bool ReadString(const std::string& Name, std::string& Value) override;
  bool Exists(const std::string& Name) override;
  bool ReadInteger(const std::string& Name, int32_t& Value) override;
  bool WriteString(const std::string& Name, const std::string& Value) override;
  bool WriteInteger(const std::string& Name, int32_t Value) override;

 private:
  std::unique_ptr<QSettings> FSettings;  // set while open
};
