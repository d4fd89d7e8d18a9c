#pragma once
// The Additional Options dialog: the "Video Zoom" (letterbox) and aspect-ratio choices, the
// overwrite switch, the number of entries the opened format list shows, the conversions at once
// whether outputs keep their files' titles and whether files already converted are skipped. It is created once,
// after the main window, and its creation loads the kept settings into both windows; the main
// window saves them when it closes. It keeps its state between showings.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class TForm1;

class TForm4 : public QDialog {
  Q_OBJECT

 public:
  // Loads the settings into Form1 and this dialog; a value that cannot be read is not reported.
  explicit TForm4(TForm1& Form1);

  // Writes the kept settings (the five, "Simultaneous", "KeepTags", "SkipExisting",
  // "CheckOutputs" and "WriteReport"); errors are ignored.
  void SaveSettings();

  QComboBox* ComboLetterBox = nullptr;
  QComboBox* ComboAspectRatio4 = nullptr;
  QCheckBox* CheckBoxOverWrite = nullptr;
  QSpinBox* SpinEdit1 = nullptr;
  // "Simultaneous conversions": 1 up to the processor's threads; the queue takes it at Convert.
  QSpinBox* SpinSimultaneous = nullptr;
  // "Keep titles and authors": each output gets its file's own title, author and the like. On until
  // the user turns it off; kept beside "Simultaneous".
  QCheckBox* CheckBoxKeepTags = nullptr;
  // "Skip files already converted": a row whose output name (without "-1") exists ends "Skipped".
  // Off until the user turns it on; kept beside "Simultaneous".
  QCheckBox* CheckBoxSkipExisting = nullptr;
  // "Check each output by decoding it": an output counts only once it decodes as it was written.
  QCheckBox* CheckBoxCheckOutputs = nullptr;
  // "Write a report beside the outputs": each finished row's record and its output's checksum go into
  // "vantaro-report.jsonl" and "SHA256SUMS" in its output folder.
  QCheckBox* CheckBoxWriteReport = nullptr;
  QPushButton* ButtonDone = nullptr;

 private:
  void CreateControls();
  void ConnectControls();
  void LoadSettings();
  // "Drop Down Items": the main window selects its format again with the new length.
  void SpinEdit1Change();
  // The aspect choice goes to the main window's hidden aspect list.
  void ComboAspectRatio4Change();

  TForm1& FForm1;
};
