// How long one frame of Fernhollow's animation takes to draw, against the
// 16.7 ms a frame may take at 60 fps. Every iteration draws a different
// frame, so nothing is served from a cache.
#include <benchmark/benchmark.h>
#include <rlottie.h>

#include <QFile>
#include <QImage>
#include <QSize>

#include "wisp/wisp.Modules.h"

namespace {

std::string AnimationJson() {
  QFile asset(":/fernhollow/fernhollow.json");
  if (!asset.open(QIODevice::ReadOnly)) return {};
  return asset.readAll().toStdString();
}

// The square the window draws into: 320 at scale 1 (the 320 x 496 control),
// 640 on a screen scaled by 2.
void BM_RenderFrame(benchmark::State& state) {
  auto animation = rlottie::Animation::loadFromData(AnimationJson(), std::string(), std::string(), false);
  if (!animation) {
    state.SkipWithError("animation did not load");
    return;
  }
  const int side = static_cast<int>(state.range(0));
  QImage target(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
  std::size_t frame = 0;
  for (auto _ : state) {
    target.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(target.bits()), side, side, target.bytesPerLine());
    animation->renderSync(frame, surface);
    benchmark::DoNotOptimize(target.constBits());
    frame = (frame + 1) % animation->totalFrame();
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrame)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  wisp::ModuleScope modules;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
