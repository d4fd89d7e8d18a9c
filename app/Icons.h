#pragma once
// The pictures of the window: the desktop theme's icons where it has them, else the style's own,
// so that every picture button always shows a picture.

#include <QIcon>
#include <QStyle>

// The theme icon Name, or the style's standard icon Fallback.
QIcon ThemeIcon(const char* Name, QStyle::StandardPixmap Fallback);

// The program's icon: "vantaro" from the icon theme once installed, else the same picture drawn
// here (a film strip with a circular arrow), so it shows without an SVG image plugin too.
QIcon AppIcon();
