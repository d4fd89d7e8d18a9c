// The volume track bar from the thumb to the converted file: each position shows its label and
// gives its volume value, and the value reaches the sound of the next conversion.

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "TestForm.h"

namespace {

const char* const Sample = "ffmpeg-made-dnet-stereo.rm";  // AC-3 stereo, 0.8 s, peaks at -12 dB
const QString WavFormat = QStringLiteral("WAV - Waveform Audio (*.wav)");

// The mean loudness of a file in dB, as the ffmpeg program measures it.
double MeanVolume(const QString& Path) {
  QProcess Ffmpeg;
  Ffmpeg.start("ffmpeg", {"-hide_banner", "-nostats", "-i", Path, "-af", "volumedetect", "-f", "null", "-"});
  if (!Ffmpeg.waitForFinished(60000)) return 0;
  const QString Log = QString::fromUtf8(Ffmpeg.readAllStandardError());
  const QRegularExpressionMatch Match = QRegularExpression("mean_volume: (-?[0-9.]+|-inf) dB").match(Log);
  if (!Match.hasMatch()) return 0;
  return Match.captured(1) == "-inf" ? -1000 : Match.captured(1).toDouble();
}

}  // namespace

class TVolumeTrackBarTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TTestForm> Form;

  // Converts the sample to WAV with the track bar at Position; the output's mean loudness.
  double ConvertedLoudness(int Position, const QString& Folder) {
    QDir().mkpath(Folder);
    QTest::mouseClick(Form->ButtonClear, Qt::LeftButton);
    Form->Messages.clear();
    Form->TrackBar1->setValue(Position);
    AddFiles(*Form, {RealMedia(Sample).toStdString()});
    ChooseFormat(*Form, WavFormat);
    ChooseOutputFolder(*Form, Folder);
    QTest::mouseClick(Form->ButtonConvert, Qt::LeftButton);
    if (!QTest::qWaitFor([this] { return !Form->Messages.empty(); }, 120000)) return 0;
    if (Form->Messages != std::vector<std::string>{"All Conversions Completed"}) return 0;
    return MeanVolume(QDir(Folder).filePath("ffmpeg-made-dnet-stereo.wav"));
  }

 private slots:
  void init() {
    Form = std::make_unique<TTestForm>();
    QVERIFY(Form->LoadLibraries());
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
  }

  void cleanup() { Form.reset(); }

  void eachPositionShowsItsLabelAndValue_data() {
    QTest::addColumn<int>("Position");
    QTest::addColumn<QString>("Label");
    QTest::addColumn<int>("VolumeValue");
    const struct {
      const char* Label;
      int Value;
    } Table[] = {{"200%", 600}, {"180%", 450}, {"160%", 400}, {"140%", 350}, {"120%", 300}, {"100%", 255},
                 {"80%", 200},  {"60%", 150},  {"40%", 100},  {"20%", 50},   {"0%", 1}};
    for (int Position = 0; Position < 11; ++Position)
      QTest::addRow("%d", Position) << Position << QString(Table[Position].Label) << Table[Position].Value;
  }

  void eachPositionShowsItsLabelAndValue() {
    QFETCH(int, Position);
    QFETCH(QString, Label);
    QFETCH(int, VolumeValue);
    // From the other end, so that every position is a change.
    Form->TrackBar1->setValue(Position < 5 ? 10 : 0);
    Form->TrackBar1->setValue(Position);
    QCOMPARE(Form->LabelVolume->text(), Label);
    QCOMPARE(Form->VolumeValue(), VolumeValue);
    // A screen reader reads the slider with its percentage, and the label as the slider's.
    QAccessibleInterface* const Slider = QAccessible::queryAccessibleInterface(Form->TrackBar1);
    QVERIFY(Slider);
    QCOMPARE(Slider->text(QAccessible::Description), Label);
    bool Labelled = false;
    for (const auto& [Other, Relation] : Slider->relations(QAccessible::Label))
      Labelled = Labelled || Other->object() == Form->LabelVolume;
    QVERIFY(Labelled);
  }

  // 600 against 255 is 2.35 times the amplitude, 7.4 dB louder (the sample's peaks stay below
  // clipping); 1 against 255 is close to silence.
  void theTopMakesTheConversionLouderTheBottomSilent() {
    QTemporaryDir Output;
    QVERIFY(Output.isValid());
    const double Normal = ConvertedLoudness(5, Output.filePath("100"));
    const double Top = ConvertedLoudness(0, Output.filePath("200"));
    const double Bottom = ConvertedLoudness(10, Output.filePath("0"));
    QCOMPARE(Form->LabelVolume->text(), QString("0%"));
    QVERIFY2(Normal < -5 && Normal > -60, qPrintable(QString("100%: %1 dB").arg(Normal)));
    QVERIFY2(Top > Normal + 6, qPrintable(QString("200%: %1 dB, 100%: %2 dB").arg(Top).arg(Normal)));
    QVERIFY2(Bottom < Normal - 30, qPrintable(QString("0%: %1 dB, 100%: %2 dB").arg(Bottom).arg(Normal)));
  }
};

QTEST_MAIN(TVolumeTrackBarTest)
#include "VolumeTrackBarTest.moc"
