// The preview as a person uses it: the window on a real X display, the file played by libmpv into
// the preview area, the picture read back from the surface's frame buffer.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "FileListModel.h"
#include "LeakCheck.h"
#include "MoviePlayer.h"
#include "TestForm.h"

namespace {

const char* const Sample = "rv30-cook-176x144.rm";  // 176x144, 15 fps, 6.3 s
constexpr int StartTimeout = 20000;

int ColourCount(const QImage& Picture) {
  QSet<QRgb> Colours;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) Colours.insert(Picture.pixel(X, Y));
  return Colours.size();
}

// Clicks a row of the file list, as a person selects it.
void ClickRow(TForm1& Form, int Row) {
  const QRect Cell = Form.ListView1->visualRect(Form.FileListModel().index(Row, fcDuration));
  QTest::mouseClick(Form.ListView1->viewport(), Qt::LeftButton, {}, Cell.center());
  QCOMPARE(Form.SelectedRow(), Row);
}

void Click(QToolButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

}  // namespace

class TPreviewPlayerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TTestForm> Form;
  TMoviePlayer* Player = nullptr;

  // Waits until the player has shown Seconds of the file.
  bool PlayedUpTo(double Seconds) {
    return QTest::qWaitFor([this, Seconds] { return Player->Position() >= Seconds; }, StartTimeout);
  }
  // Waits until the position libmpv reports has stood still for a third of a second (several
  // frames' time): the pause has reached its threads, however long that took on a busy machine.
  bool PositionSettles() {
    double Last = Player->Position();
    QElapsedTimer Still;
    Still.start();
    return QTest::qWaitFor(
        [&] {
          if (Player->Position() != Last) {
            Last = Player->Position();
            Still.restart();
          }
          return Still.elapsed() >= 330;
        },
        StartTimeout);
  }

 private slots:
  void init() {
    Form = std::make_unique<TTestForm>();
    QVERIFY(Form->LoadLibraries());
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    Player = Form->MoviePlayer1;
    QCOMPARE(Player->accessibleName(), QString("Preview"));
    QCOMPARE(Player->parentWidget(), Form->PanelPlay);
  }

  void cleanup() { Form.reset(); }

  void playShowsThePicturePauseHoldsItPlayResumes() {
    AddFiles(*Form, {RealMedia(Sample).toStdString()});
    QVERIFY(Player->Picture().width() > 100);
    QCOMPARE(ColourCount(Player->Picture()), 1);  // black before anything plays

    ClickRow(*Form, 0);
    Click(Form->ButtonPlay);
    QCOMPARE(Player->FileName(), RealMedia(Sample).toStdString());
    QVERIFY(PlayedUpTo(1.0));
    QVERIFY2(ColourCount(Player->Picture()) > 50, "the preview shows no picture");

    Click(Form->ButtonPause);
    QVERIFY(Form->Preview().PreviewPaused());
    QVERIFY2(PositionSettles(), "the position kept moving after Pause");
    const double PausedAt = Player->Position();
    const QImage Held = Player->Picture();
    QTest::qWait(500);
    QCOMPARE(Player->Position(), PausedAt);
    QVERIFY2(Player->Picture() == Held, "the picture moved while paused");
    QVERIFY(ColourCount(Held) > 50);

    // Play again resumes: the position never falls back to the start of the file.
    Click(Form->ButtonPlay);
    QVERIFY(!Form->Preview().PreviewPaused());
    double Lowest = PausedAt;
    QElapsedTimer Clock;
    Clock.start();
    while (Player->Position() < PausedAt + 1.0 && Clock.elapsed() < StartTimeout) {
      QTest::qWait(20);
      if (Player->Position() >= 0) Lowest = std::min(Lowest, Player->Position());
    }
    QVERIFY2(Player->Position() >= PausedAt + 1.0, "playback did not go on after the pause");
    QVERIFY2(Lowest >= PausedAt - 0.01, qPrintable(QString("went back to %1 s").arg(Lowest)));
    QVERIFY(Player->Picture() != Held);
  }

  void anotherRowStopsTheFirstRowDoesNot() {
    AddFiles(*Form, {RealMedia(Sample).toStdString(), RealMedia(Sample).toStdString()});
    // Nothing selected: Play does nothing.
    Form->ListView1->clearSelection();
    Click(Form->ButtonPlay);
    QTest::qWait(300);
    QVERIFY(Player->Idle());
    QVERIFY(Player->FileName().empty());

    // "Play Selected File" clicks Play for the row selected first.
    ClickRow(*Form, 0);
    Form->ActionPlaySelected->trigger();
    QVERIFY(PlayedUpTo(0.5));
    ClickRow(*Form, 0);  // the playing row again: it plays on
    QVERIFY(!Player->Idle());

    ClickRow(*Form, 1);
    QVERIFY(Player->Idle());
    QTRY_COMPARE_WITH_TIMEOUT(ColourCount(Player->Picture()), 1, 5000);

    Click(Form->ButtonPlay);
    QVERIFY(PlayedUpTo(0.5));
    QCOMPARE(Form->Preview().PlayingRow(), 1);
    Click(Form->ButtonClear);
    QVERIFY(Player->Idle());
    QCOMPARE(Form->FileListModel().rowCount(), 0);
  }

  void convertStopsThePreviewAndLocksItsButtons() {
    QTemporaryDir Output;
    QVERIFY(Output.isValid());
    AddFiles(*Form, {RealMedia(Sample).toStdString()});
    ChooseOutputFolder(*Form, Output.path());
    ClickRow(*Form, 0);
    Click(Form->ButtonPlay);
    QVERIFY(PlayedUpTo(0.5));

    Click(Form->ButtonConvert);
    QVERIFY(Form->Queue().Converting());
    QVERIFY(Player->Idle());
    Click(Form->ButtonPlay);
    QTest::qWait(300);
    QVERIFY2(Player->Idle(), "Play worked while converting");

    QTRY_VERIFY_WITH_TIMEOUT(!Form->Messages.empty(), 120000);
    QCOMPARE(Form->Messages, std::vector<std::string>{"All Conversions Completed"});
    Click(Form->ButtonPlay);
    QVERIFY(PlayedUpTo(0.5));
  }
};

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  TPreviewPlayerTest Test;
  const int Result = QTest::qExec(&Test, argc, argv);
  CheckForLeaksNow();  // as the program does, while the X display is open
  return Result;
}

#include "PreviewPlayerTest.moc"
