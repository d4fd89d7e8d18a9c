#include "FormatComboBox.h"

#include <QKeyEvent>

#include "OutputFormatTable.h"

void TFormatComboBox::showPopup() {
  if (OnBeforePopup) OnBeforePopup();
  QComboBox::showPopup();
}

void TFormatComboBox::keyPressEvent(QKeyEvent* Event) {
  const int Step = Event->key() == Qt::Key_Down ? 1 : Event->key() == Qt::Key_Up ? -1 : 0;
  // Alt+Down opens the list, as in any combo box.
  if (Step == 0 || (Event->modifiers() & Qt::AltModifier)) {
    QComboBox::keyPressEvent(Event);
    return;
  }
  // Choosing a separator would only put the previous entry back: step over it to the next format.
  int Index = currentIndex() + Step;
  while (Index >= 0 && Index < count() && IsFormatListSeparator(itemText(Index).toStdString())) Index += Step;
  if (Index >= 0 && Index < count()) setCurrentIndex(Index);
  Event->accept();
}
