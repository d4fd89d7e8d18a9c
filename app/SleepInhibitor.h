#pragma once
// Keeps the desktop from suspending or blanking for idleness while the queue converts: the session's
// screen saver service (org.freedesktop.ScreenSaver Inhibit) and, where the system bus offers it,
// logind's "sleep:idle" inhibitor lock. Where neither exists nothing happens. The calls are
// asynchronous, so a slow or missing service never holds up the window.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class TSleepInhibitor : public QObject {
  Q_OBJECT

 public:
  explicit TSleepInhibitor(QObject* Parent = nullptr) : QObject(Parent) {}
  // Releases what is still held.
  ~TSleepInhibitor() override;

  // Asks both services not to sleep, once until Release; Reason is what the desktop shows.
  void Hold(const QString& Reason);
  // Gives back what Hold got. A reply that arrives after this is given back at once.
  void Release();
  bool Held() const { return FHeld; }

 private:
  void UnInhibitScreenSaver(uint Cookie);

  bool FHeld = false;
  // Tells the replies of one Hold from those of an earlier one.
  quint64 FHoldId = 0;
  bool FHasCookie = false;
  uint FCookie = 0;
  // logind keeps the lock while this descriptor is open.
  QDBusUnixFileDescriptor FSleepLock;
};
