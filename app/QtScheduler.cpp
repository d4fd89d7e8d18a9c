#include "QtScheduler.h"

#include <QMetaObject>

TQtScheduler::TQtScheduler(QObject* Context) : FContext(Context) {
  FTimer.setObjectName("TimerConvertAgain");
  FTimer.setInterval(50);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    // A tick may stop or restart the timer, which replaces FOnTick: run a copy.
    const std::function<void()> Tick = FOnTick;
    if (Tick) Tick();
  });
}

void TQtScheduler::Post(std::function<void()> Call) {
  // Called on worker threads that hold the component's lock: never wait for the UI thread here.
  QMetaObject::invokeMethod(FContext, std::move(Call), Qt::QueuedConnection);
}

void TQtScheduler::StartTimer(int IntervalMs, std::function<void()> OnTick) {
  FOnTick = std::move(OnTick);
  FTimer.start(IntervalMs);
}

void TQtScheduler::StopTimer() {
  FTimer.stop();
  FOnTick = nullptr;
}
