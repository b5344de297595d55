#include "app/uMF.h"

#include <QFile>
#include <QVBoxLayout>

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
  if (asset.open(QIODevice::ReadOnly)) SkAnimatedImage1->LoadFromData(asset.readAll());

  resize(kClientWidth, kClientHeight);
  move(0, 0);
  if (!MF) MF = this;
}

TMF::~TMF() {
  if (MF == this) MF = nullptr;
}

}  // namespace wisp
