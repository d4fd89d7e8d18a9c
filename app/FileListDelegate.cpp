/*
 * Draws each file-list cell in one of three ways, chosen in paint. A centred cell with a mark and
 * no percentage gets its mark at the left edge and its word centred. Any other cell without a
 * percentage is left to the base delegate. A cell with a percentage gets its background and then a
 * style progress bar that carries the model's text. Every cell then gets grid lines on its right
 * and bottom edges.
 */
#include "FileListDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include "FileListModel.h"

QSize TFileListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  // The bar is inset by 2 pixels above and below, and these 4 extra pixels make room for that.
  return QStyledItemDelegate::sizeHint(Option, Index) + QSize(0, 4);
}

void TFileListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const QVariant Percent = Index.data(TFileListModel::ProgressPercentRole);
  const QVariant Mark = Index.data(Qt::DecorationRole);
  // Only the alignment tells the cells apart here: the model centres every column but the file
  // name.
  if (!Percent.isValid() && Mark.isValid() && (Index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter)) {
    // A centred word with a mark ("Done" that needs a look): the mark at the cell's left edge, the
    // word where it is without one, so that the column's words stay in line.
    QStyleOptionViewItem Cell = Option;
    initStyleOption(&Cell, Index);
    const QString Text = Cell.text;
    const QIcon Icon = Cell.icon;
    // Text and icon are taken out, so the style draws only the cell's background, selection and
    // focus.
    Cell.text.clear();
    Cell.icon = QIcon();
    Cell.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* Widget = Option.widget;
    QStyle* Style = Widget ? Widget->style() : QApplication::style();
    Style->drawControl(QStyle::CE_ItemViewItem, &Cell, Painter, Widget);
    const QSize IconSize = Option.decorationSize;
    // Three pixels in from the left and vertically centred, one pixel low. A 16x16 mark in a row
    // from y 0 to 23 has centre y 11, so it starts at y 4.
    const QRect IconRect(Option.rect.left() + 3, Option.rect.center().y() - IconSize.height() / 2 + 1, IconSize.width(),
                         IconSize.height());
    Icon.paint(Painter, IconRect);
    const QPalette::ColorRole Role = Option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    Style->drawItemText(Painter, Option.rect, Qt::AlignCenter, Option.palette, true, Text, Role);
  } else if (!Percent.isValid()) {
    QStyledItemDelegate::paint(Painter, Option, Index);
  } else {
    QStyleOptionViewItem Cell = Option;
    initStyleOption(&Cell, Index);
    // Only the text is removed: the bar draws that text itself, centred over its fill.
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
    // The percentage runs from 0 to 100, matching the bar's minimum and maximum.
    Bar.progress = Percent.toInt();
    Bar.text = Index.data(Qt::DisplayRole).toString();
    Bar.textVisible = true;
    Bar.textAlignment = Qt::AlignCenter;
    Style->drawControl(QStyle::CE_ProgressBar, &Bar, Painter, Widget);
  }

  // Grid lines on the right and bottom edges of every cell.
  Painter->save();
  // The Mid colour is made 15 percent lighter, and the lines are drawn after the content so they
  // lie on top.
  Painter->setPen(Option.palette.color(QPalette::Mid).lighter(115));
  const QRect& R = Option.rect;
  Painter->drawLine(R.topRight(), R.bottomRight());
  Painter->drawLine(R.bottomLeft(), R.bottomRight());
  Painter->restore();
}
