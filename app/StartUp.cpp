#include "StartUp.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <clocale>

#include "NumberFormat.h"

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
  return Process.startDetached();
}
