#pragma once
// Tells a screen reader what changes in the file list's rows: a row checked or unchecked, a row's
// progress (at most once a second a row), its result and its reason. The list's model only says
// that a row changed; this compares each row with what it said before and raises the accessibility
// events of the cells that changed.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include "FileList.h"

class QTreeView;

class TListAnnouncer : public QObject {
 public:
  TListAnnouncer(QTreeView& View, const TFileList& Files);

 private:
  struct TSaid {
    bool Checked = true;
    QString Progress, Description;
    QElapsedTimer SinceProgress;  // since the last percentage told
  };
  void RowsChanged(int First, int Last);
  // Raises, for the cell at Row and Column, the events of what changed.
  void Announce(int Row, int Column, bool CheckedChanged, bool NameChanged, bool DescriptionChanged);

  QTreeView& FView;
  const TFileList& FFiles;
  QHash<quint64, TSaid> FSaid;  // by row Id
};
