#include "app/Fernhollow.QtServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QtDebug>
#include <mutex>

#include "rtl/SysInfo.h"
#include "rtl/Thread.h"

namespace wisp {
namespace {

rtl::TRectF ToRect(const QRect& r) {
  return {static_cast<float>(r.left()), static_cast<float>(r.top()), static_cast<float>(r.left() + r.width()),
          static_cast<float>(r.top() + r.height())};
}

void ShowMessageBox(const std::string& text) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    qWarning().noquote() << QString::fromStdString(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(rtl::VersionInfo().ProductName), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.exec();
}

std::vector<rtl::TDisplay> QtDisplays() {
  std::vector<rtl::TDisplay> displays;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return displays;
  const QScreen* primary = QGuiApplication::primaryScreen();
  int index = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    rtl::TDisplay d;
    d.Index = index++;
    d.Primary = screen == primary;
    d.Bounds = ToRect(screen->geometry());
    d.Workarea = ToRect(screen->availableGeometry());
    d.Scale = static_cast<float>(screen->devicePixelRatio());
    displays.push_back(d);
  }
  return displays;
}

// Runs what other threads handed to the main thread. An exception from one of
// those methods must not unwind through Qt's event loop: like any unhandled
// exception of the application it is shown, and the loop goes on.
void RunQueued() {
  try {
    rtl::CheckSynchronize();
  } catch (const std::exception& e) {
    ShowMessageBox(e.what());
  } catch (...) {
    ShowMessageBox("Unknown exception");
  }
}

}  // namespace

void TQtUIServices::ShowMessage(const std::string& text) {
  rtl::TThread::Queue([text] { ShowMessageBox(text); });
}

void TQtUIServices::DebugLog(const std::string& line) { qDebug().noquote() << QString::fromStdString(line); }

void TQtUIServices::Terminate() {
  FTerminateRequested = true;
  rtl::TThread::Queue([] { QCoreApplication::quit(); });
}

std::vector<rtl::TDisplay> TQtUIServices::Displays() {
  std::vector<rtl::TDisplay> displays;
  rtl::TThread::Synchronize([&] { displays = QtDisplays(); });
  return displays;
}

// Posts CheckSynchronize to the Qt event loop. Background threads may call
// it while the scope ends, so the target is cleared under a lock first.
struct TQtPlatformScope::TWaker {
  std::mutex FLock;
  QObject* FTarget = nullptr;

  void Wake() {
    std::lock_guard lock(FLock);
    if (FTarget)
      QMetaObject::invokeMethod(FTarget, RunQueued, Qt::QueuedConnection);
  }
};

TQtPlatformScope::TQtPlatformScope()
    : FServices(std::make_shared<TQtUIServices>()), FWaker(std::make_shared<TWaker>()) {
  FWaker->FTarget = QCoreApplication::instance();
  FPrevious = rtl::SetUIServices(FServices);
  rtl::SetWakeMainThread([waker = FWaker] { waker->Wake(); });
  // Whatever other threads queued before the loop could be woken.
  FWaker->Wake();
}

TQtPlatformScope::~TQtPlatformScope() {
  rtl::SetWakeMainThread({});
  {
    std::lock_guard lock(FWaker->FLock);
    FWaker->FTarget = nullptr;
  }
  rtl::SetUIServices(FPrevious);
}

}  // namespace wisp
