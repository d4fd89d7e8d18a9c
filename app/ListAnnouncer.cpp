/*
 * Both model signals write to FSaid, which is keyed by row Id, so a row keeps what was said about
 * it when its position changes. rowsInserted records a new row's state without announcing it.
 * dataChanged goes through RowsChanged, which compares each row with its record. For each
 * difference, RowsChanged calls Announce, which raises events on the cell through the view's
 * accessible table interface.
 */
#include "ListAnnouncer.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QTreeView>
#include <algorithm>

// With the view as its parent, the announcer is deleted together with the view.
TListAnnouncer::TListAnnouncer(QTreeView& View, const TFileList& Files) : QObject(&View), FView(View), FFiles(Files) {
  connect(View.model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
            RowsChanged(TopLeft.row(), BottomRight.row());
          });
  // Rows that arrive are told by the view itself; what they say first is the start.
  connect(View.model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int First, int Last) {
    for (int Row = First; Row <= Last && Row < FFiles.Count(); ++Row) {
      TSaid& Said = FSaid[FFiles.Row(Row).Id];
      Said.Checked = FFiles.Row(Row).Checked;
      Said.Progress = QString::fromStdString(FFiles.Row(Row).Progress);
    }
  });
}

void TListAnnouncer::RowsChanged(int First, int Last) {
  if (!QAccessible::isActive()) return;
  // An invalid index reports row -1, so the start is clamped to 0. Rows past the list's count are
  // skipped.
  for (int Row = std::max(0, First); Row <= Last && Row < FFiles.Count(); ++Row) {
    const TFileRow& Now = FFiles.Row(Row);
    TSaid& Said = FSaid[Now.Id];
    const QString Progress = QString::fromStdString(Now.Progress);
    // A finished row reports its warning; any other row reports its fail reason.
    const QString Description = QString::fromStdString(Now.Progress == "Done" ? Now.Warning : Now.FailReason);
    if (Said.Checked != Now.Checked) {
      Said.Checked = Now.Checked;
      Announce(Row, fcFileName, true, false, false);
    }
    // Unchanged text raises nothing, even if the checked state was just announced above.
    if (Said.Progress == Progress && Said.Description == Description) continue;
    // A percentage is told at most once a second; a result, and the first percentage, at once.
    const bool Percent = Now.ProgressPercent >= 0;
    // Example: "40%" is told at t=0 and "41%" arrives at t=400 ms, so it is skipped. Said still
    // holds "40%", so a later change at t=1100 ms is told.
    if (Percent && Said.SinceProgress.isValid() && Said.SinceProgress.elapsed() < 1000 && Said.Progress.endsWith('%'))
      continue;
    Said.SinceProgress.start();
    // The description event is raised only when the text itself changed, not on every progress
    // step.
    const bool DescriptionChanged = Said.Description != Description;
    Said.Progress = Progress;
    Said.Description = Description;
    Announce(Row, fcProgress, false, true, DescriptionChanged);
  }
}

void TListAnnouncer::Announce(int Row, int Column, bool CheckedChanged, bool NameChanged, bool DescriptionChanged) {
  QAccessibleInterface* const List = QAccessible::queryAccessibleInterface(&FView);
  QAccessibleTableInterface* const Table = List ? List->tableInterface() : nullptr;
  QAccessibleInterface* const Cell = Table ? Table->cellAt(Row, Column) : nullptr;
  // If the view has no accessible table or cell, nothing is raised.
  if (!Cell) return;
  if (CheckedChanged) {
    QAccessible::State Changed;
    // Only the checked flag is set, which tells the screen reader which state changed.
    Changed.checked = true;
    QAccessibleStateChangeEvent Event(Cell, Changed);
    QAccessible::updateAccessibility(&Event);
  }
  if (NameChanged) {
    QAccessibleEvent Event(Cell, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&Event);
  }
  if (DescriptionChanged) {
    QAccessibleEvent Event(Cell, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&Event);
  }
}
