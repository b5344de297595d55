#pragma once

#include <QWidget>

#include "app/SkAnimatedImage.h"

namespace wisp {

// The main window: caption "Test" at 0,0 with a 344 x 520 client area, holding
// one animated image that fills it with a margin of 12 on every side.
class TMF : public QWidget {
  Q_OBJECT

 public:
  explicit TMF(QWidget* parent = nullptr);
  ~TMF() override;

  // Owned by the window (Qt parent).
  TSkAnimatedImage* const SkAnimatedImage1;
};

// The application's main window while it exists; not owned.
extern TMF* MF;

}  // namespace wisp
