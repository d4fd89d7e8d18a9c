#include "DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void ShowDesktopNotice(const QString& Summary, const QString& Body) {
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected()) return;
  QDBusMessage Notify = QDBusMessage::createMethodCall(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's).
  Notify << QStringLiteral("Vantaro") << 0u << QStringLiteral("vantaro") << Summary << Body << QStringList()
         << QVariantMap() << -1;
  // Sent without waiting for the reply: a missing service answers with an error nobody needs to read.
  Notify.setAutoStartService(false);
  Bus.send(Notify);
}
