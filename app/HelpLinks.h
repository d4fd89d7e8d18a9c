#pragma once
// What the Help menu and the About box open: the user guide, the website and a mail to support.
// The desktop's default programs open them (QDesktopServices, that is xdg-open).

#include <QString>
#include <QUrl>

// The user guide for a program in ProgramFolder: "help.html" beside the program (a build folder),
// else in ../share/vantaro/ (an installed program). When neither exists, the first: the browser
// then reports it missing.
QString HelpFilePath(const QString& ProgramFolder);

// The maker's website and the support address, set when the program is built.
QUrl WebsiteUrl();
QUrl SupportMailUrl();

// "Open HelpFile", "Visit Our Website" and "Contact Support Department".
void OpenHelpFile();
void OpenWebsite();
void ContactSupport();
