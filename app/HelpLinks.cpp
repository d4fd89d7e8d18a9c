/*
 * Opens the user guide, the website and a mail to support with the desktop's default programs. The
 * guide's path is looked up at run time from the program's folder. The website and the support
 * address are fixed into the string literals when the program is compiled, so a build that defines
 * neither stops at the #error lines.
 */
#include "HelpLinks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

// Both come from the build (VANTARO_WEBSITE_URL and VANTARO_SUPPORT_EMAIL in app/CMakeLists.txt).
#ifndef VANTARO_WEBSITE_URL
#error "VANTARO_WEBSITE_URL is not defined"
#endif
#ifndef VANTARO_SUPPORT_EMAIL
#error "VANTARO_SUPPORT_EMAIL is not defined"
#endif

QString HelpFilePath(const QString& ProgramFolder) {
  const QDir Folder(ProgramFolder);
  const QString Beside = Folder.filePath(QStringLiteral("help.html"));
  if (QFileInfo::exists(Beside)) return Beside;
  // cleanPath removes the "..", so a program in /usr/bin looks for the guide under /usr/share.
  const QString Installed = QDir::cleanPath(Folder.filePath(QStringLiteral("../share/vantaro/help.html")));
  return QFileInfo::exists(Installed) ? Installed : Beside;
}

QUrl WebsiteUrl() { return QUrl(QStringLiteral(VANTARO_WEBSITE_URL)); }

// The two literals join when the program is compiled, giving "mailto:" followed by the address.
QUrl SupportMailUrl() { return QUrl(QStringLiteral("mailto:" VANTARO_SUPPORT_EMAIL)); }

void OpenHelpFile() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFilePath(QCoreApplication::applicationDirPath())));
}

void OpenWebsite() { QDesktopServices::openUrl(WebsiteUrl()); }

void ContactSupport() { QDesktopServices::openUrl(SupportMailUrl()); }
