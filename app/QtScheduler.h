#pragma once
// The conversion queue's main loop on Qt's event loop: posted calls become queued calls on the
// window's thread, and the queue's timer is a QTimer (TimerConvertAgain).

#include <QObject>
#include <QTimer>
#include <functional>

#include "QueueScheduler.h"

class TQtScheduler : public TQueueScheduler {
 public:
  // Calls run on Context's thread and are dropped once Context is gone.
  explicit TQtScheduler(QObject* Context);

  // Safe from any thread; queues the call and returns at once.
  void Post(std::function<void()> Call) override;
  void StartTimer(int IntervalMs, std::function<void()> OnTick) override;
  void StopTimer() override;

  const QTimer& Timer() const { return FTimer; }

 private:
  QObject* FContext;
  QTimer FTimer;
  std::function<void()> FOnTick;
};
