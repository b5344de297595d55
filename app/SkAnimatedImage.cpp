/*
 * Plays a Lottie animation by elapsed time rather than by counted frames. LoadFromData parses the
 * JSON and restarts the clock. A 15 ms timer runs only while the widget is shown and calls Tick,
 * which repaints only once the clock reaches a new frame. paintEvent then renders that frame at
 * device resolution and draws it inside DrawRect. RenderFrame reuses its cached image unless the
 * frame, pixel size or ratio changed.
 */
#include "app/SkAnimatedImage.h"

#include <rlottie.h>

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "wisp/wisp.Log.h"

namespace wisp {
namespace {
// A little above 60 Hz so that no frame of a 60 fps animation is missed.
constexpr int kTickMs = 15;
}  // namespace

TSkAnimatedImage::TSkAnimatedImage(QWidget* parent) : QWidget(parent) {
  FTicker.setTimerType(Qt::PreciseTimer);
  FTicker.setInterval(kTickMs);
  connect(&FTicker, &QTimer::timeout, this, &TSkAnimatedImage::Tick);
}

TSkAnimatedImage::~TSkAnimatedImage() = default;

bool TSkAnimatedImage::LoadFromData(const QByteArray& json) {
  // rlottie caches parsed models by key; an empty key keeps every load fresh.
  FAnimation = rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
  // An animation with no frames or no positive frame rate is dropped, so CurrentFrame never takes
  // fmod by zero frames and Loaded reports false.
  if (FAnimation && (FAnimation->totalFrame() == 0 || FAnimation->frameRate() <= 0)) FAnimation.reset();
  FBuffer = QImage();
  FShownFrame = 0;
  FClock.start();
  update();
  return Loaded();
}

double TSkAnimatedImage::FrameRate() const { return FAnimation ? FAnimation->frameRate() : 0.0; }

std::size_t TSkAnimatedImage::TotalFrames() const { return FAnimation ? FAnimation->totalFrame() : 0; }

QSize TSkAnimatedImage::CanvasSize() const {
  if (!FAnimation) return {};
  std::size_t w = 0, h = 0;
  FAnimation->size(w, h);
  return QSize(static_cast<int>(w), static_cast<int>(h));
}

std::size_t TSkAnimatedImage::CurrentFrame() const {
  if (!FAnimation || !FClock.isValid()) return 0;
  const double elapsed = static_cast<double>(FClock.nsecsElapsed()) / 1e9;
  const auto frames = static_cast<double>(FAnimation->totalFrame());
  // Elapsed seconds times the frame rate, floored, then wrapped by the frame count: at 30 fps with
  // 90 frames, 3.5 s gives 105, and 105 mod 90 is frame 15.
  return static_cast<std::size_t>(std::fmod(std::floor(elapsed * FAnimation->frameRate()), frames));
}

QRectF TSkAnimatedImage::DrawRect() const {
  const QSize canvas = CanvasSize();
  if (canvas.isEmpty() || width() <= 0 || height() <= 0) return {};
  // The smaller ratio keeps the whole canvas inside: a 500 x 500 canvas in a 320 x 496 control
  // scales by 0.64 to 320 x 320, placed 88 down from the top.
  const qreal scale = std::min(width() / qreal(canvas.width()), height() / qreal(canvas.height()));
  const QSizeF size(canvas.width() * scale, canvas.height() * scale);
  return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TSkAnimatedImage::Tick() {
  const std::size_t frame = CurrentFrame();
  // Every tenth time round: something for the broker's class switches to
  // act on, rare enough not to crowd its console.
  if (frame < FLastTickFrame && ++FLoops % 10 == 0) {
    static const wisp::Logger loops("fernhollow.Animation");
    loops.debug("loop {} of {} frames at {} fps", FLoops, TotalFrames(), FrameRate());
  }
  // Kept so the next tick can tell a wrap, where the frame falls below this one.
  FLastTickFrame = frame;
  if (frame != FShownFrame) update();
}

const QImage& TSkAnimatedImage::RenderFrame(std::size_t frame, const QSize& pixels, qreal ratio) {
  if (FBuffer.size() != pixels || FBufferFrame != frame || FBuffer.devicePixelRatio() != ratio) {
    // The image is reallocated only when its pixel size changes; otherwise it is cleared to
    // transparent and reused.
    if (FBuffer.size() != pixels) FBuffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    FBuffer.setDevicePixelRatio(ratio);
    FBuffer.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(FBuffer.bits()), static_cast<size_t>(pixels.width()),
                             static_cast<size_t>(pixels.height()), static_cast<size_t>(FBuffer.bytesPerLine()));
    FAnimation->renderSync(frame, surface, true);
    FBufferFrame = frame;
  }
  return FBuffer;
}

void TSkAnimatedImage::paintEvent(QPaintEvent*) {
  if (!FAnimation) return;
  const QRectF target = DrawRect();
  if (target.isEmpty()) return;
  // Render at device resolution so the picture stays sharp on scaled screens.
  const qreal ratio = devicePixelRatioF();
  // At least one pixel per side, so a very small draw rect still yields a valid image.
  const QSize pixels(std::max(1, qRound(target.width() * ratio)), std::max(1, qRound(target.height() * ratio)));
  FShownFrame = CurrentFrame();
  const QImage& image = RenderFrame(FShownFrame, pixels, ratio);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
}

void TSkAnimatedImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Ticking only while shown means a hidden control schedules no repaints.
  FTicker.start();
}

void TSkAnimatedImage::hideEvent(QHideEvent* event) {
  FTicker.stop();
  QWidget::hideEvent(event);
}

}  // namespace wisp
