// The user's decimal separator at start-up. The system locale is read once per process, so each
// locale runs in a child process of this test: the child starts the way the program does, adds a
// file whose frame rate has decimals, converts a sample (the aspect ratio the queue hands the
// engine is written with the same separator) and prints what it saw.

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <clocale>
#include <cstdio>

#include "NumberFormat.h"
#include "StartUp.h"
#include "TestForm.h"

namespace {

const char* const ChildSwitch = "--start-up-child";

// The child: arguments are the fixture with decimals in its frame rate and the output folder.
int RunChild(int argc, char* argv[]) {
  QApplication App(argc, argv);
  ApplyUserDecimalSeparator();
  std::printf("qtpoint=%s\n", qPrintable(QLocale::system().decimalPoint()));
  std::printf("separator=%c\n", DecimalSeparator());
  std::printf("lcnumeric=%s\n", std::setlocale(LC_NUMERIC, nullptr));

  TTestForm Form;
  if (!Form.LoadLibraries()) return 2;
  Form.show();
  Form.Queue().AddFilesRun({argv[2], RealMedia("rv30-cook-176x144.rm").toStdString()});
  std::printf("framerate=%s\n", qPrintable(Cell(Form, 0, fcFrameRate)));

  Form.Queue().Files.SetChecked(0, false);
  ChooseOutputFolder(Form, QString::fromLocal8Bit(argv[3]));
  Form.ButtonConvert->click();
  if (!QTest::qWaitFor([&] { return !Form.Messages.empty(); }, 120000)) return 3;
  std::printf("converted=%s\n", qPrintable(Cell(Form, 1, fcProgress)));
  std::fflush(stdout);
  return 0;
}

}  // namespace

class TStartUpTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir Folder;
  QString Fixture;

 private slots:
  void initTestCase() {
    QVERIFY(Folder.isValid());
    Fixture = Folder.filePath("rate-12.5.avi");
    QProcess FFmpeg;
    FFmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=176x144:rate=12.5", "-t", "1", "-c:v", "mpeg4", "-an", Fixture});
    QVERIFY(FFmpeg.waitForFinished(60000));
    QCOMPARE(FFmpeg.exitCode(), 0);
  }

  void separatorComesFromTheSystemLocale_data() {
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<QString>("Separator");
    QTest::newRow("C.UTF-8") << "C.UTF-8"
                             << ".";
    QTest::newRow("en_GB") << "en_GB.UTF-8"
                           << ".";
    QTest::newRow("de_DE") << "de_DE.UTF-8"
                           << ",";
    QTest::newRow("fr_FR") << "fr_FR.UTF-8"
                           << ",";
  }

  void separatorComesFromTheSystemLocale() {
    QFETCH(QString, Locale);
    QFETCH(QString, Separator);
    QTemporaryDir Output;
    QVERIFY(Output.isValid());

    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    for (const QString& Name : Environment.keys())
      if (Name == "LANG" || Name == "LANGUAGE" || Name.startsWith("LC_")) Environment.remove(Name);
    Environment.insert("LC_ALL", Locale);
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess Child;
    Child.setProcessEnvironment(Environment);
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start(QCoreApplication::applicationFilePath(), {ChildSwitch, Fixture, Output.path()});
    QVERIFY(Child.waitForFinished(240000));
    const QString Printed = QString::fromLocal8Bit(Child.readAllStandardOutput());
    QCOMPARE(Child.exitCode(), 0);

    QMap<QString, QString> Seen;
    for (const QString& Line : Printed.split('\n', Qt::SkipEmptyParts))
      Seen[Line.section('=', 0, 0)] = Line.section('=', 1);
    if (Seen["qtpoint"] != Separator) QSKIP(qPrintable("Qt does not know the locale " + Locale + " on this system"));
    QCOMPARE(Seen["separator"], Separator);
    // The C library keeps reading and writing numbers with a point.
    QCOMPARE(Seen["lcnumeric"], QString("C"));
    QCOMPARE(Seen["framerate"], "12" + Separator + "5");
    QCOMPARE(Seen["converted"], QString("Done"));
  }
};

int main(int argc, char* argv[]) {
  if (argc == 4 && qstrcmp(argv[1], ChildSwitch) == 0) return RunChild(argc, argv);
  QCoreApplication App(argc, argv);
  TStartUpTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "StartUpTest.moc"
