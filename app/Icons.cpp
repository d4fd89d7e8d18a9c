/*
 * Builds the window's icons. A named icon comes from the desktop theme, with the style's standard
 * pixmap as the fallback. The program's own icon is drawn with QPainter at seven sizes, and the
 * theme's icon takes its place when the theme has one. All drawing uses one 64-unit grid that is
 * scaled once, so every size shows the same picture.
 */
#include "Icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon ThemeIcon(const char* Name, QStyle::StandardPixmap Fallback) {
  return QIcon::fromTheme(QString::fromLatin1(Name), QApplication::style()->standardIcon(Fallback));
}

namespace {

// The picture of vantaro.svg on a 64 x 64 grid, scaled to Size.
QPixmap DrawAppPicture(int Size) {
  QPixmap Picture(Size, Size);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  // For Size 16 the scale is 0.25, so the 40 x 56 strip covers 10 x 14 pixels.
  Painter.scale(Size / 64.0, Size / 64.0);

  // The film strip, its sprocket holes and two frames.
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(0x2b, 0x3a, 0x55));
  Painter.drawRoundedRect(QRectF(6, 4, 40, 56), 4, 4);
  Painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
  for (int I = 0; I < 6; ++I) {
    // There are six holes on each side, 8.5 units apart. The last one spans y 50.5 to 55.5, inside
    // the strip's 4 to 60.
    Painter.drawRect(QRectF(9, 8 + I * 8.5, 4, 5));
    Painter.drawRect(QRectF(39, 8 + I * 8.5, 4, 5));
  }
  Painter.setBrush(QColor(0x7f, 0xb3, 0xe6));
  Painter.drawRect(QRectF(16, 9, 20, 20));
  Painter.drawRect(QRectF(16, 35, 20, 20));

  // The circular arrow over the lower right corner.
  Painter.setBrush(Qt::NoBrush);
  QPen Arc(QColor(0xe8, 0x6a, 0x1c), 6, Qt::SolidLine, Qt::RoundCap);
  Painter.setPen(Arc);
  // Qt counts angles in sixteenths of a degree. The arc starts at 100 degrees and runs 280
  // degrees, which leaves an 80-degree gap at the upper right.
  Painter.drawArc(QRectF(30, 30, 26, 26), 100 * 16, 280 * 16);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(0xe8, 0x6a, 0x1c));
  QPainterPath Head;
  Head.moveTo(38, 23.5);
  Head.lineTo(47, 30.5);
  Head.lineTo(38, 37.5);
  Head.closeSubpath();
  Painter.drawPath(Head);
  return Picture;
}

}  // namespace

QIcon AppIcon() {
  QIcon Drawn;
  for (const int Size : {16, 24, 32, 48, 64, 128, 256}) Drawn.addPixmap(DrawAppPicture(Size));
  // The drawn sizes are used only when the theme has no icon of this name.
  return QIcon::fromTheme(QStringLiteral("vantaro"), Drawn);
}
