#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <memory>

namespace rlottie {
class Animation;
}

namespace wisp {

// A control that plays a Lottie animation in a loop, scaled to the control
// while keeping the animation's aspect ratio and centred in the spare room.
// Playback follows the wall clock, so a slow paint skips frames instead of
// slowing the animation down.
class TSkAnimatedImage : public QWidget {
  Q_OBJECT

 public:
  explicit TSkAnimatedImage(QWidget* parent = nullptr);
  ~TSkAnimatedImage() override;

  // Replaces the animation with the Lottie JSON in `json` and restarts
  // playback. Returns false, and shows nothing, when it is not a Lottie
  // animation.
  bool LoadFromData(const QByteArray& json);
  bool Loaded() const { return FAnimation != nullptr; }

  double FrameRate() const;
  std::size_t TotalFrames() const;
  QSize CanvasSize() const;
  // The frame that playback has reached (0 without an animation).
  std::size_t CurrentFrame() const;

  // Where the animation is drawn inside the control, in logical pixels.
  QRectF DrawRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Tick();
  const QImage& RenderFrame(std::size_t frame, const QSize& pixels, qreal ratio);

  std::unique_ptr<rlottie::Animation> FAnimation;
  QElapsedTimer FClock;
  QTimer FTicker;
  std::size_t FShownFrame = 0;
  std::size_t FLastTickFrame = 0;
  std::size_t FLoops = 0;
  // The last rendered frame, kept until the frame or the size changes.
  QImage FBuffer;
  std::size_t FBufferFrame = 0;
};

}  // namespace wisp
