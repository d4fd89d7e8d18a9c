// Vantaro: converts RealMedia files. "vantaro [FILE...]" opens the window with the files added;
// "vantaro --help" and "vantaro --version" answer without it. A second start with the same kept file
// list hands its files to the window already open and ends.

#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "KeptList.h"
#include "LeakCheck.h"
#include "SingleWindow.h"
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

  // Files and folders named on the command line (a file manager's "Open With"), as the file system's
  // bytes: a name that is not valid UTF-8 must still reach its file. QApplication has taken its own
  // options out of argv. Absolute, so that another window can open them too.
  std::vector<std::string> Files;
  for (int I = 1; I < argc; ++I) {
    std::error_code Error;
    const std::filesystem::path Absolute = std::filesystem::absolute(argv[I], Error);
    Files.push_back(Error ? std::string(argv[I]) : Absolute.lexically_normal().string());
  }

  const std::string KeptList = KeptListPath();
  TSingleWindow Single(KeptList);
  const bool First = Single.Claim();
  if (!First && Single.HandOver(Files)) return 0;

  TForm1 Form1;
  if (!Form1.LoadLibraries()) return 1;
  // Then the About box and the Additional Options dialog, whose creation loads the kept settings
  // into both windows; the window's first showing selects the restored format.
  TFormAbout FormAbout(&Form1);
  TForm4 Form4(Form1);
  Form1.FormAbout = &FormAbout;
  Form1.Form4 = &Form4;
  StartRegScript(QCoreApplication::applicationDirPath());

  if (First) {
    // The list as it was when the program last ended, before the files named this time; later
    // starts hand their files to this window.
    Form1.KeepFileList(KeptList);
    Single.Listen([&Form1](const std::vector<std::string>& Paths) { Form1.OpenFiles(Paths); });
  } else {
    // The window that keeps the list does not answer: this one works, but forgets its rows.
    Form1.SetStatusText(TForm1::ListNotKeptText);
  }
  Form1.show();
  if (!Files.empty()) Form1.OpenFiles(Files);
  const int Result = QApplication::exec();
  CheckForLeaksNow();  // while the display is open
  return Result;
}
