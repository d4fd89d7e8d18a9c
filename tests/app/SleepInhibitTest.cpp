// While the queue converts, the window asks the session's screen saver not to sleep: a stand-in
// service on the test's own session bus records what it is asked.

#include <QDBusConnection>
#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "TestForm.h"

class TScreenSaverStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  QStringList Calls;

 public slots:
  uint Inhibit(const QString& Application, const QString& Reason) {
    Calls << "Inhibit " + Application + ": " + Reason;
    return ++FLastCookie;
  }
  void UnInhibit(uint Cookie) { Calls << "UnInhibit " + QString::number(Cookie); }

 private:
  uint FLastCookie = 41;
};

class TSleepInhibitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    QVERIFY2(Bus.isConnected(), "no session bus: run under dbus-run-session");
    QVERIFY(Bus.registerService("org.freedesktop.ScreenSaver"));
    QVERIFY(Bus.registerObject("/org/freedesktop/ScreenSaver", &FStandIn, QDBusConnection::ExportAllSlots));
  }

  void oneInhibitPerRunReleasedAtItsEndAndAfterStop() {
    TTestForm Form;
    QVERIFY(Form.LoadLibraries());
    Form.show();
    QTemporaryDir Output;
    ChooseOutputFolder(Form, Output.path());
    AddFiles(Form, {RealMedia("rv30-cook-176x144.rm").toStdString()});
    const QString Inhibit = "Inhibit Vantaro: Converting files";

    QTest::mouseClick(Form.ButtonConvert, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Form.Messages.empty(), 120000);
    QTRY_COMPARE(FStandIn.Calls, (QStringList{Inhibit, "UnInhibit 42"}));

    // Stopped at once: released too, also when the answer to Inhibit comes after the stop.
    FStandIn.Calls.clear();
    Form.AnswerYes = true;
    QTest::mouseClick(Form.ButtonConvert, Qt::LeftButton);
    QTest::mouseClick(Form.ButtonStopConvert, Qt::LeftButton);
    QTRY_COMPARE(FStandIn.Calls, (QStringList{Inhibit, "UnInhibit 43"}));
    QTest::qWait(200);  // nothing further arrives
    QCOMPARE(FStandIn.Calls.size(), 2);
  }

 private:
  TScreenSaverStandIn FStandIn;
};

QTEST_MAIN(TSleepInhibitTest)
#include "SleepInhibitTest.moc"
