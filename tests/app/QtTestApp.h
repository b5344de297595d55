#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace wisp::test {

// Without a display Qt runs on its offscreen platform.
inline void UseOffscreenWithoutDisplay() {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Arguments that outlive every QApplication of the test run.
inline int& TestArgc() {
  static int argc = 1;
  return argc;
}
inline char** TestArgv() {
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  return argv;
}

// Processes Qt events until `done` holds or `timeoutMs` passes.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Accepts the modal message box that is open, if any; returns its text.
inline bool AcceptMessageBox(QString& text) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box) return false;
  text = box->text();
  box->accept();
  return true;
}

// While it lives, answers every message box that opens and keeps its text.
class TMessageBoxCloser {
 public:
  TMessageBoxCloser() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      QString text;
      if (AcceptMessageBox(text)) Shown.append(text);
    });
    FTimer.start(10);
  }
  QStringList Shown;

 private:
  QTimer FTimer;
};

// A fresh Qt application for each test.
class QtAppTest : public testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenWithoutDisplay();
    app_ = std::make_unique<QApplication>(TestArgc(), TestArgv());
  }
  void TearDown() override { app_.reset(); }

  std::unique_ptr<QApplication> app_;
};

}  // namespace wisp::test
