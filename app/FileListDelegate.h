#pragma once
// Draws the file list's cells: grid lines between the cells, and a progress bar in a "Progress"
// cell that has a percentage (the model's ProgressPercentRole). The cell's text stays the model's
// text; only its look changes.

#include <QStyledItemDelegate>

class TFileListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  // A little taller than the text, so that a progress bar fits in the row.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
