/*
 * While held, keeps both the screen saver and idle sleep from starting, using two asynchronous
 * D-Bus Inhibit calls. The session bus's screen saver service answers with a cookie, which
 * UnInhibit needs later to undo the block. The system bus's login manager answers with a file
 * descriptor, and holding that descriptor is the block. Hold and Release only set FHeld and
 * advance FHoldId. A reply compares its captured HoldId with FHoldId to decide whether it still
 * belongs to the current hold. If a bus is not connected, only the other one is asked.
 */
#include "SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const char* const ScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const ScreenSaverPath = "/org/freedesktop/ScreenSaver";

}  // namespace

TSleepInhibitor::~TSleepInhibitor() { Release(); }

void TSleepInhibitor::Hold(const QString& Reason) {
  if (FHeld) return;
  FHeld = true;
  // Each hold gets a new number, so replies from an earlier hold can be told apart.
  const quint64 HoldId = ++FHoldId;

  QDBusConnection Session = QDBusConnection::sessionBus();
  if (Session.isConnected()) {
    QDBusMessage Inhibit =
        QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService, "Inhibit");
    Inhibit << QStringLiteral("Vantaro") << Reason;
    // The bus will not start a missing service to answer this, so the call simply fails instead.
    Inhibit.setAutoStartService(false);
    auto* const Watcher = new QDBusPendingCallWatcher(Session.asyncCall(Inhibit), this);
    connect(Watcher, &QDBusPendingCallWatcher::finished, this, [this, HoldId](QDBusPendingCallWatcher* Call) {
      Call->deleteLater();
      const QDBusPendingReply<uint> Reply = *Call;
      if (Reply.isError()) return;
      // Example: Hold takes id 1, then Release moves FHoldId to 2 before the reply arrives. The
      // cookie belongs to id 1, so it is given back at once.
      if (FHeld && HoldId == FHoldId) {
        FHasCookie = true;
        FCookie = Reply.value();
      } else {
        UnInhibitScreenSaver(Reply.value());  // released before the answer came
      }
    });
  }

  QDBusConnection System = QDBusConnection::systemBus();
  if (System.isConnected()) {
    QDBusMessage Inhibit = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                          "org.freedesktop.login1.Manager", "Inhibit");
    Inhibit << QStringLiteral("sleep:idle") << QStringLiteral("Vantaro") << Reason << QStringLiteral("block");
    Inhibit.setAutoStartService(false);
    auto* const Watcher = new QDBusPendingCallWatcher(System.asyncCall(Inhibit), this);
    connect(Watcher, &QDBusPendingCallWatcher::finished, this, [this, HoldId](QDBusPendingCallWatcher* Call) {
      Call->deleteLater();
      const QDBusPendingReply<QDBusUnixFileDescriptor> Reply = *Call;
      // A late lock closes with the reply.
      if (!Reply.isError() && FHeld && HoldId == FHoldId) FSleepLock = Reply.value();
    });
  }
}

void TSleepInhibitor::Release() {
  if (!FHeld) return;
  FHeld = false;
  // Advancing the number marks every pending reply as stale.
  ++FHoldId;
  if (FHasCookie) UnInhibitScreenSaver(FCookie);
  FHasCookie = false;
  // Replacing the descriptor with an empty one drops the held one, which lifts the sleep block.
  FSleepLock = QDBusUnixFileDescriptor();
}

void TSleepInhibitor::UnInhibitScreenSaver(uint Cookie) {
  QDBusMessage UnInhibit =
      QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService, "UnInhibit");
  UnInhibit << Cookie;
  UnInhibit.setAutoStartService(false);
  // Sent without waiting for an answer, so releasing never blocks the UI thread.
  QDBusConnection::sessionBus().send(UnInhibit);
}
