#include "FileListDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include "FileListModel.h"

QSize TFileListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  return QStyledItemDelegate::sizeHint(Option, Index) + QSize(0, 4);
}

void TFileListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const QVariant Percent = Index.data(TFileListModel::ProgressPercentRole);
  if (!Percent.isValid()) {
    QStyledItemDelegate::paint(Painter, Option, Index);
  } else {
    QStyleOptionViewItem Cell = Option;
    initStyleOption(&Cell, Index);
    Cell.text.clear();
    const QWidget* Widget = Option.widget;
    QStyle* Style = Widget ? Widget->style() : QApplication::style();
    Style->drawControl(QStyle::CE_ItemViewItem, &Cell, Painter, Widget);

    QStyleOptionProgressBar Bar;
    if (Widget) Bar.initFrom(Widget);
    Bar.state = Option.state | QStyle::State_Horizontal;
    Bar.rect = Option.rect.adjusted(3, 2, -3, -2);
    Bar.minimum = 0;
    Bar.maximum = 100;
    Bar.progress = Percent.toInt();
    Bar.text = Index.data(Qt::DisplayRole).toString();
    Bar.textVisible = true;
    Bar.textAlignment = Qt::AlignCenter;
    Style->drawControl(QStyle::CE_ProgressBar, &Bar, Painter, Widget);
  }

  // Grid lines on the right and bottom edges of every cell.
  Painter->save();
  Painter->setPen(Option.palette.color(QPalette::Mid).lighter(115));
  const QRect& R = Option.rect;
  Painter->drawLine(R.topRight(), R.bottomRight());
  Painter->drawLine(R.bottomLeft(), R.bottomRight());
  Painter->restore();
}
