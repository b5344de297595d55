// Test main: runs the module start-up before the tests and the shutdown after,
// as the application does.
#include <gtest/gtest.h>

#include "tests/support/FreeBroker.h"
#include "wisp/wisp.Modules.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wisp::test::PointDefaultBrokerAway();
  wisp::ModuleScope modules;
  return RUN_ALL_TESTS();
}
