#pragma once
// The main window as the tests drive it: its dialogs answer from the test's script instead of
// waiting for a person, and record what they were asked.

#include <QString>
#include <string>
#include <vector>

#include "FileList.h"
#include "Unit1.h"

class TTestForm : public TForm1 {
 public:
  // The preview plays silently: a test run touches no sound device or sound server of the machine.
  TTestForm();

  // Message boxes shown, in order.
  std::vector<std::string> Messages;
  // The answer to "Stop all conversions?" and the like.
  bool AnswerYes = true;
  // What the open dialog returns, and how often it was shown.
  std::vector<std::string> FilesToChoose;
  int FileDialogs = 0;
  // What the folder dialog returns, and how often it was shown.
  QString FolderToChoose;
  int FolderDialogs = 0;
  // What the "Add Folder" dialog returns.
  QString FolderToAdd;

  void ShowInformation(const std::string& Text) override { Messages.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Messages.push_back(Text);
    return AnswerYes;
  }
  std::vector<std::string> ChooseFiles() override {
    ++FileDialogs;
    return FilesToChoose;
  }

 protected:
  QString ChooseFolder() override {
    ++FolderDialogs;
    return FolderToChoose;
  }
  QString ChooseFolderToAdd() override { return FolderToAdd; }
};

// A sample of the shared RealMedia test data.
QString RealMedia(const char* Name);

// The text the file list shows in a cell (what a screen reader reads).
QString Cell(TForm1& Form, int Row, TFileColumn Column);

// Chooses the format list entry Text the way a click in the opened list does.
void ChooseFormat(TForm1& Form, const QString& Text);

// "Add File" with the open dialog answering Paths.
void AddFiles(TTestForm& Form, const std::vector<std::string>& Paths);

// Picks the output folder with the folder button.
void ChooseOutputFolder(TTestForm& Form, const QString& Folder);
