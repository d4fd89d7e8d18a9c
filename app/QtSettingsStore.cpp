/*
 * Stores named values through one QSettings object that exists only between Open and Close. While
 * it is absent, every read and write returns false and Exists answers false. Names reach Qt
 * unchanged as UTF-8 keys. Close, which the destructor also runs, syncs pending values to disk
 * before the object goes.
 */
#include "QtSettingsStore.h"

#include <QString>
#include <QVariant>

namespace {

QString Key(const std::string& Name) { return QString::fromStdString(Name); }

}  // namespace

TQtSettingsBackend::TQtSettingsBackend() = default;

TQtSettingsBackend::~TQtSettingsBackend() {
  if (FSettings) Close();
}

bool TQtSettingsBackend::Open() {
  FSettings = std::make_unique<QSettings>(QStringLiteral("Kelbrin"), QStringLiteral("Vantaro"));
  // On an access or format error the object is dropped, so later calls act as if the store were
  // closed.
  if (FSettings->status() == QSettings::NoError) return true;
  FSettings.reset();
  return false;
}

void TQtSettingsBackend::Close() {
  if (!FSettings) return;
  // Writes pending values now rather than leaving them to QSettings' own timing.
  FSettings->sync();
  FSettings.reset();
}

bool TQtSettingsBackend::ReadString(const std::string& Name, std::string& Value) {
  if (!FSettings) return false;
  const QVariant Stored = FSettings->value(Key(Name));
  // A list or an "@Variant(...)" value is something other than a text.
  if (Stored.typeId() != QMetaType::QString) return false;
  Value = Stored.toString().toStdString();
  return true;
}

bool TQtSettingsBackend::Exists(const std::string& Name) { return FSettings && FSettings->contains(Key(Name)); }

bool TQtSettingsBackend::ReadInteger(const std::string& Name, int32_t& Value) {
  if (!FSettings) return false;
  const QVariant Stored = FSettings->value(Key(Name));
  // Read back from the file every value is a text; "abc", "2.5" or a number past 32 bits fails.
  bool Ok = false;
  const int Number = Stored.toInt(&Ok);
  // "12" gives 12. A missing key gives an invalid QVariant and fails even before the number would
  // matter.
  if (!Stored.isValid() || !Ok) return false;
  Value = Number;
  return true;
}

bool TQtSettingsBackend::WriteString(const std::string& Name, const std::string& Value) {
  // A read-only file makes the write fail before any value is set, so nothing waits in memory to
  // be lost.
  if (!FSettings || !FSettings->isWritable()) return false;
  FSettings->setValue(Key(Name), QString::fromStdString(Value));
  return true;
}

bool TQtSettingsBackend::WriteInteger(const std::string& Name, int32_t Value) {
  if (!FSettings || !FSettings->isWritable()) return false;
  FSettings->setValue(Key(Name), static_cast<int>(Value));
  return true;
}
