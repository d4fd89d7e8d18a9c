#pragma once
// Start-up steps of the program that are not the window's own.

#include <QString>

// Answers --help (or -h) and --version on standard output. They are read before the window toolkit
// starts, so both work without a display; any other argument is a file or folder to add. Returns
// whether one was asked for (the program then ends with status 0).
bool AnswerHelpOrVersion(int argc, char* argv[]);

// Takes the user's decimal separator from the system locale into the process-wide setting that the
// probe, the engine and the queue use, and keeps the C library's numbers in the C locale (which
// QApplication has just set from the environment): the preview library needs LC_NUMERIC=C.
// Returns the separator taken.
char ApplyUserDecimalSeparator();

// Starts "reg.sh" from Folder, detached and with its output discarded, when it exists there.
// Returns whether it was started; a missing or failing script is not reported.
bool StartRegScript(const QString& Folder);
