#pragma once
// The windows' font: "Segoe UI" one point larger where it is installed, else the desktop's font.

class QWidget;

void UseVistaFont(QWidget& Window);
