#pragma once
// The About box: the program's name and version and two links, the website and a mail to support.
// Created once at start-up and shown modally from the Help menu.

#include <QDialog>

class QLabel;
class QPushButton;

class TFormAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* Parent = nullptr);

  QLabel* ImageIcon = nullptr;
  QLabel* LabelProductName = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelWebsite = nullptr;
  QLabel* LabelSupport = nullptr;
  QPushButton* ButtonOK = nullptr;
};
