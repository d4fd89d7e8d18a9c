#pragma once
// One window for one kept file list. The first start of the program holds a lock beside the list and
// listens on a local socket; a later start with the same list hands its files to that window and
// ends, as desktop programs do, so the kept list has one writer and two windows never convert the
// same files into each other's names.

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;

class TSingleWindow : public QObject {
  Q_OBJECT

 public:
  // For the file list kept at KeptListPath.
  explicit TSingleWindow(const std::string& KeptListPath, QObject* Parent = nullptr);
  ~TSingleWindow() override;

  // Takes the lock beside the kept list; true when this process is now the one window. The lock
  // goes with the process, however it ends.
  bool Claim();
  // Hands Paths (the file system's bytes, absolute) to the window that holds the lock and waits
  // until it has taken them; false when no window answers within a few seconds.
  bool HandOver(const std::vector<std::string>& Paths);
  // Listens for later starts: Open gets each one's paths on the UI thread. After Claim.
  bool Listen(std::function<void(const std::vector<std::string>&)> Open);

  // Where the window listens: a socket in the user's runtime folder named after the kept list.
  const QString& ServerName() const { return FServerName; }

 private:
  std::string FLockPath;
  QString FServerName;
  int FLock = -1;
  QLocalServer* FServer = nullptr;
  std::function<void(const std::vector<std::string>&)> FOpen;
};
