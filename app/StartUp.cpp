/*
 * Start-up helpers that are independent of one another: one scans the command line for help or
 * version requests, one copies the system's decimal separator into the shared number setting, and
 * one launches an optional script beside the program.
 */
#include "StartUp.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "NumberFormat.h"

// The first recognised argument is answered and the scan stops there, so "vantaro a.rm --version"
// prints only the version.
bool AnswerHelpOrVersion(int argc, char* argv[]) {
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--version") == 0) {
      std::printf("vantaro %s\n", VANTARO_VERSION);
      return true;
    }
    if (std::strcmp(argv[I], "--help") == 0 || std::strcmp(argv[I], "-h") == 0) {
      std::fputs(
          "Usage: vantaro [FILE|FOLDER]...\n"
          "       vantaro --help | --version\n"
          "\n"
          "Opens Vantaro's window, which converts RealMedia files (.rm, .rmvb, .ram, .ra)\n"
          "to other formats, with each FILE added to its list; a FOLDER adds the RealMedia\n"
          "files in it and in its subfolders.\n"
          "\n"
          "  --help     show this text.\n"
          "  --version  show the program's version.\n",
          stdout);
      return true;
    }
  }
  return false;
}

char ApplyUserDecimalSeparator() {
  const QString Point = QLocale::system().decimalPoint();
  // A separator outside ASCII cannot be the engine's one-byte separator; keep the point then.
  const char Separator = !Point.isEmpty() && Point.at(0).unicode() < 0x80 ? Point.at(0).toLatin1() : '.';
  SetDecimalSeparator(Separator);
  std::setlocale(LC_NUMERIC, "C");
  return Separator;
}

bool StartRegScript(const QString& Folder) {
  const QString Script = QDir(Folder).filePath(QStringLiteral("reg.sh"));
  const QFileInfo Info(Script);
  if (!Info.isFile()) return false;
  QProcess Process;
  // A script without its execute bit still runs through the shell.
  if (Info.isExecutable()) {
    Process.setProgram(Script);
  } else {
    Process.setProgram(QStringLiteral("/bin/sh"));
    Process.setArguments({Script});
  }
  Process.setWorkingDirectory(Folder);
  Process.setStandardOutputFile(QProcess::nullDevice());
  Process.setStandardErrorFile(QProcess::nullDevice());
  // The member startDetached uses the program, arguments, folder and output files set above, so
  // the local QProcess may end here.
  return Process.startDetached();
}
