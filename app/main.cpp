// Vantaro: converts RealMedia files. "vantaro [FILE...]" opens the window with the files added;
// "vantaro --help" and "vantaro --version" answer without it.

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <string>
#include <vector>

#include "KeptList.h"
#include "LeakCheck.h"
#include "StartUp.h"
#include "Unit1.h"
#include "Unit2AboutForm.h"
#include "Unit4.h"

int main(int argc, char* argv[]) {
  if (AnswerHelpOrVersion(argc, argv)) return 0;
  QApplication App(argc, argv);
  // No application display name: Qt would append it to every window's title on X11 (" — Vantaro"),
  // doubling the name in the main window's and saying it after each dialog's.
  QApplication::setApplicationName("Vantaro");
  QApplication::setDesktopFileName("vantaro");
  ApplyUserDecimalSeparator();

  TForm1 Form1;
  if (!Form1.LoadLibraries()) return 1;
  // Then the About box and the Additional Options dialog, whose creation loads the kept settings
  // into both windows; the window's first showing selects the restored format.
  TFormAbout FormAbout(&Form1);
  TForm4 Form4(Form1);
  Form1.FormAbout = &FormAbout;
  Form1.Form4 = &Form4;
  StartRegScript(QCoreApplication::applicationDirPath());

  // The list as it was when the program last ended, before the files named this time.
  Form1.KeepFileList(KeptListPath());

  // Files and folders named on the command line (a file manager's "Open With") are added once the
  // window shows; a folder brings the RealMedia files in it and its subfolders.
  std::vector<std::string> Files;
  for (const QString& Argument : QCoreApplication::arguments().mid(1)) Files.push_back(Argument.toStdString());
  Form1.show();
  if (!Files.empty()) QTimer::singleShot(0, &Form1, [&Form1, Files] { Form1.Queue().AddPaths(Files); });
  const int Result = QApplication::exec();
  CheckForLeaksNow();  // while the display is open
  return Result;
}
