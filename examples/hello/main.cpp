// hello: logs a few messages of each level through wisp's front and exits.
// Usage: hello [PORT]   (the broker at 127.0.0.1, 7337 by default)
#include <cstdlib>
#include <string>
#include <vector>

#include "wisp/wisp.Log.h"

namespace shop {

class Basket {
 public:
  void add(const std::string& item, double price) {
    items_.push_back(item);
    total_ += price;
    log_.info("added {} for {:.2f}, {} items, total {:.2f}", item, price, items_.size(), total_);
  }

 private:
  inline static const wisp::Logger log_ = wisp::Logger::of<Basket>();
  std::vector<std::string> items_;
  double total_ = 0;
};

}  // namespace shop

int main(int argc, char** argv) {
  wisp::StartOptions options;
  options.service = "hello";
  if (argc > 1) options.port = std::atoi(argv[1]);
  auto session = wisp::start(options);

  wisp::Logger log("hello");
  log.debug("starting with {} argument(s)", argc - 1);
  log.info("hello, {}!", "broker");
  shop::Basket basket;
  basket.add("apples", 2.5);
  basket.add("pears", 3.25);
  log.warn("the basket holds {} kinds of fruit", 2);
  log.error("no bananas left ({:#x})", 0xBA);
  return 0;
}
