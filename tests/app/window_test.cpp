/*
 * Tests the main window TMF and its TSkAnimatedImage control, each on a fresh QApplication. The
 * checks cover the window's placement, the control's 12-pixel margin, the square centred drawing,
 * the embedded JSON asset, changing frames, and bad data loading as nothing. Geometry and frame
 * checks go through PumpUntil because show, resize and animation take effect only as Qt processes
 * events.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSet>
#include <nlohmann/json.hpp>

#include "QtTestApp.h"
#include "app/uMF.h"

namespace wisp {
namespace {

using test::PumpUntil;

class MainWindowTest : public test::QtAppTest {};

TEST_F(MainWindowTest, OpensAsTestWithItsClientAreaAtTheOrigin) {
  TMF window;
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
  EXPECT_EQ(MF, &window);
  EXPECT_EQ(window.windowTitle(), "Test");
  EXPECT_EQ(window.size(), QSize(344, 520));
  EXPECT_EQ(window.pos(), QPoint(0, 0));
  EXPECT_EQ(window.SkAnimatedImage1->objectName(), "SkAnimatedImage1");
  EXPECT_EQ(window.SkAnimatedImage1->parentWidget(), &window);
}

TEST_F(MainWindowTest, AnimationKeepsTwelveToEveryEdgeWhenResized) {
  TMF window;
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
  // A 344 x 520 window less 12 on each side gives a 320 x 496 control.
  EXPECT_EQ(window.SkAnimatedImage1->geometry(), QRect(12, 12, 320, 496));

  for (QSize size : {QSize(600, 400), QSize(200, 700), QSize(344, 520)}) {
    window.resize(size);
    // Waits on the width because the layout catches up only as events are processed.
    ASSERT_TRUE(PumpUntil([&] { return window.SkAnimatedImage1->width() == size.width() - 24; }))
        << size.width() << "x" << size.height();
    EXPECT_EQ(window.SkAnimatedImage1->geometry(), QRect(12, 12, size.width() - 24, size.height() - 24));
  }
}

TEST_F(MainWindowTest, AnimationIsDrawnSquareAndCentred) {
  TMF window;
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
  // The 800 x 800 canvas in a 320 x 496 control: full width, centred vertically.
  EXPECT_EQ(window.SkAnimatedImage1->DrawRect(), QRectF(0, 88, 320, 320));
  window.resize(624, 344);
  ASSERT_TRUE(PumpUntil([&] { return window.SkAnimatedImage1->width() == 600; }));
  // A 624 x 344 window gives a 600 x 320 control. The square is limited by the height to 320 and
  // centred across the width: (600 - 320) / 2 = 140.
  EXPECT_EQ(window.SkAnimatedImage1->DrawRect(), QRectF(140, 0, 320, 320));
}

TEST_F(MainWindowTest, EmbeddedAssetIsTheFernhollowAnimation) {
  TMF window;
  const TSkAnimatedImage& image = *window.SkAnimatedImage1;
  ASSERT_TRUE(image.Loaded());
  EXPECT_EQ(image.FrameRate(), 60.0);
  EXPECT_EQ(image.TotalFrames(), 45u);
  EXPECT_EQ(image.CanvasSize(), QSize(800, 800));

  QFile asset(":/fernhollow/fernhollow.json");
  ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
  const auto json = nlohmann::json::parse(asset.readAll().toStdString());
  EXPECT_EQ(json["v"], "5.5.7");
  EXPECT_EQ(json["fr"], 60);
  EXPECT_EQ(json["ip"], 0);
  EXPECT_EQ(json["op"], 45);
  EXPECT_EQ(json["w"], 800);
  EXPECT_EQ(json["h"], 800);
  // value with an empty-array default makes a missing key count as empty instead of failing.
  EXPECT_TRUE(json.value("assets", nlohmann::json::array()).empty());
  EXPECT_TRUE(json.value("markers", nlohmann::json::array()).empty());
  ASSERT_EQ(json["layers"].size(), 21u);
  int nulls = 0, shapes = 0;
  for (const auto& layer : json["layers"]) {
    // Every layer must be one of the two types tallied here, 3 as null and 4 as shape, with at
    // least one of each.
    const int type = layer["ty"];
    nulls += type == 3;
    shapes += type == 4;
  }
  EXPECT_EQ(nulls + shapes, 21);
  EXPECT_GT(nulls, 0);
  EXPECT_GT(shapes, 0);
}

// Samples every second pixel in both directions, so the count covers a quarter of the pixels. A
// uniform blank frame gives 1.
int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

TEST_F(MainWindowTest, AnimationPlaysDifferentNonBlankFrames) {
  TMF window;
  window.show();
  TSkAnimatedImage& image = *window.SkAnimatedImage1;
  ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));

  const std::size_t first = image.CurrentFrame();
  const QImage before = image.grab().toImage();
  // Far enough on that the turn is plain, not so far that the loop comes round.
  ASSERT_TRUE(PumpUntil([&] {
    // The distance from first is taken modulo 45 so wrap-around counts. For example, first 40 and
    // current 5 give (5 + 45 - 40) % 45 = 10.
    const std::size_t step = (image.CurrentFrame() + 45 - first) % 45;
    return step >= 6 && step <= 30;
  }));
  const QImage after = image.grab().toImage();

  ASSERT_EQ(before.size(), after.size());
  EXPECT_GT(DistinctColours(before), 20);
  EXPECT_GT(DistinctColours(after), 20);
  EXPECT_NE(before, after);
}

TEST_F(MainWindowTest, DataThatIsNoAnimationShowsNothingAndKeepsRunning) {
  QFile asset(":/fernhollow/fernhollow.json");
  ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
  const QByteArray good = asset.readAll();

  TSkAnimatedImage image;
  image.resize(100, 100);
  // Empty data, an empty object, non-JSON text and the valid asset cut in half must each fail to
  // load.
  for (const QByteArray& bad : {QByteArray(), QByteArray("{}"), QByteArray("not json"), good.left(good.size() / 2)}) {
    EXPECT_FALSE(image.LoadFromData(bad)) << bad.left(20).toStdString();
    EXPECT_EQ(image.CurrentFrame(), 0u);
    EXPECT_TRUE(image.DrawRect().isEmpty());
    image.grab();  // paints nothing, does not crash
  }
  // Loading good data after the failures shows the control is still usable.
  EXPECT_TRUE(image.LoadFromData(good));
}

}  // namespace
}  // namespace wisp
