/*
 * Switches a window to "Segoe UI" one size up when that family is installed; a window already in
 * it is left alone, so calling again never enlarges it twice.
 */
#include "WindowFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>

void UseVistaFont(QWidget& Window) {
  static const QString Vista = QStringLiteral("Segoe UI");
  QFont Font = Window.font();
  if (Font.family().compare(Vista, Qt::CaseInsensitive) == 0) return;
  if (!QFontDatabase::families().contains(Vista, Qt::CaseInsensitive)) return;
  Font.setFamily(Vista);
  // A font sized in pixels has no point size, so its pixel size grows instead.
  if (Font.pointSizeF() > 0)
    Font.setPointSizeF(Font.pointSizeF() + 1);
  else
    Font.setPixelSize(Font.pixelSize() + 1);
  Window.setFont(Font);
}
