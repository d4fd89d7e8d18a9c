#pragma once
// A notice on the desktop, through the notification service of the user's session
// (org.freedesktop.Notifications). Where the session has no such service, or no session bus at all,
// nothing happens: the notice is a courtesy, never something the program waits for.

#include <QString>

void ShowDesktopNotice(const QString& Summary, const QString& Body);
