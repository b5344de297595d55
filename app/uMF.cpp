/*
 * Builds the main window: one animated image laid out with a 12-pixel margin, loaded from a Qt
 * resource with the outcome logged, then sized and placed at the top-left.
 */
#include "app/uMF.h"

#include <QFile>
#include <QVBoxLayout>

#include "wisp/wisp.Log.h"

namespace wisp {
namespace {
constexpr int kClientWidth = 344;
constexpr int kClientHeight = 520;
constexpr int kMargin = 12;
constexpr char kAnimationResource[] = ":/fernhollow/fernhollow.json";
}  // namespace

TMF* MF = nullptr;

TMF::TMF(QWidget* parent) : QWidget(parent), SkAnimatedImage1(new TSkAnimatedImage(this)) {
  setObjectName("MF");
  setWindowTitle("Test");
  SkAnimatedImage1->setObjectName("SkAnimatedImage1");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(SkAnimatedImage1);

  QFile asset(kAnimationResource);
  // LoadFromData is reached only if the resource opened.
  const bool loaded = asset.open(QIODevice::ReadOnly) && SkAnimatedImage1->LoadFromData(asset.readAll());
  const wisp::Logger window("fernhollow.Window");
  if (loaded) {
    window.info("animation loaded: {} frames at {} fps", SkAnimatedImage1->TotalFrames(),
                SkAnimatedImage1->FrameRate());
  } else {
    window.warn("the animation {} could not be loaded", kAnimationResource);
  }

  resize(kClientWidth, kClientHeight);
  move(0, 0);
  // Only the first window created becomes MF, and the destructor clears MF only while it still
  // points to this window.
  if (!MF) MF = this;
}

TMF::~TMF() {
  if (MF == this) MF = nullptr;
}

}  // namespace wisp
