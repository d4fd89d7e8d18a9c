#include "SingleWindow.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>

namespace {

// What a later start sends: this word, then its paths as byte arrays; the window answers one byte.
constexpr quint32 OpenRequest = 0x56414e31;  // "VAN1"
constexpr char Taken = 'k';
constexpr int HandOverMilliseconds = 5000;

}  // namespace

TSingleWindow::TSingleWindow(const std::string& KeptListPath, QObject* Parent)
    : QObject(Parent), FLockPath(KeptListPath + ".lock") {
  const QByteArray Key =
      QCryptographicHash::hash(QByteArray::fromStdString(KeptListPath), QCryptographicHash::Sha1).toHex().left(16);
  QString Folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (Folder.isEmpty()) Folder = QDir::tempPath();
  FServerName = Folder + "/vantaro-" + QString::fromLatin1(Key);
}

TSingleWindow::~TSingleWindow() {
  if (FLock >= 0) close(FLock);
}

bool TSingleWindow::Claim() {
  if (FLock >= 0) return true;
  std::error_code Error;
  std::filesystem::create_directories(std::filesystem::path(FLockPath).parent_path(), Error);
  // Not inherited by the programs the window starts (the help viewer, reg.sh): they would keep the
  // lock after the window ends.
  const int Fd = open(FLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) return true;  // nowhere to keep a lock: nowhere to keep the list either
  if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    const int Reason = errno;
    close(Fd);
    // Held by another window; a file system that has no locks at all cannot tell, so this one keeps it.
    return Reason != EWOULDBLOCK;
  }
  FLock = Fd;
  return true;
}

bool TSingleWindow::HandOver(const std::vector<std::string>& Paths) {
  QByteArray Message;
  {
    QDataStream Out(&Message, QIODevice::WriteOnly);
    QList<QByteArray> Files;
    for (const std::string& Path : Paths) Files.append(QByteArray::fromStdString(Path));
    Out << OpenRequest << Files;
  }
  // The other window may still be starting: it holds the lock before it listens.
  const QDeadlineTimer Deadline(HandOverMilliseconds);
  while (!Deadline.hasExpired()) {
    QLocalSocket Socket;
    Socket.connectToServer(FServerName);
    if (!Socket.waitForConnected(250)) {
      QThread::msleep(100);
      continue;
    }
    Socket.write(Message);
    if (!Socket.waitForBytesWritten(static_cast<int>(Deadline.remainingTime()))) return false;
    while (Socket.bytesAvailable() < 1)
      if (!Socket.waitForReadyRead(static_cast<int>(Deadline.remainingTime()))) return false;
    char Answer = 0;
    return Socket.getChar(&Answer) && Answer == Taken;
  }
  return false;
}

bool TSingleWindow::Listen(std::function<void(const std::vector<std::string>&)> Open) {
  FOpen = std::move(Open);
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a window that crashed: this process holds the lock, so it is nobody's.
  QLocalServer::removeServer(FServerName);
  if (!FServer->listen(FServerName)) return false;
  connect(FServer, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
      connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
      connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] {
        QDataStream In(Socket);
        In.startTransaction();
        quint32 Request = 0;
        QList<QByteArray> Files;
        In >> Request >> Files;
        if (!In.commitTransaction()) return;  // the rest is still on its way
        if (Request != OpenRequest) {
          Socket->abort();
          return;
        }
        std::vector<std::string> Paths;
        for (const QByteArray& File : Files) Paths.push_back(File.toStdString());
        Socket->putChar(Taken);
        Socket->flush();
        if (FOpen) FOpen(Paths);
      });
    }
  });
  return true;
}
