/*
 * Produces the load stream behind wisp-send's --count. Each numbered text is sent through logtest
 * at the normal level, paced against one start time. Sending is followed by a wait, bounded by the
 * given seconds, for the cloud logger's backlog to empty, and the counts then become one report
 * line. Drops are the difference of the logger's counter before and after, so earlier traffic is
 * not counted. Without a cloud logger there is no wait, and Dropped and Unsent stay 0.
 */
#include "tools/wisp-send/Stream.h"

#include <cstdio>
#include <thread>

#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"
#include "rtl/Thread.h"

namespace wisp::send {

std::string StreamText(int64_t ANumber, int ASize) {
  std::string text = "#" + std::to_string(ANumber) + " ";
  // Pads with '.' or cuts short. For number 12, size 6 gives "#12 ..", and size 2 gives "#1".
  text.resize(size_t(ASize), '.');
  return text;
}

TStreamResult RunStream(const TStreamOptions& AOptions, std::chrono::seconds AWait) {
  using Clock = std::chrono::steady_clock;
  TgoCloudLogger* logger = CloudLog::Logger();
  const uint64_t droppedBefore = logger ? logger->DroppedCount() : 0;
  const auto started = Clock::now();
  TStreamResult result;
  for (int64_t i = 1; i <= AOptions.Count; ++i) {
    logtest->Send(rtl::Variant(StreamText(i, AOptions.Size)), xNormal);
    ++result.Sent;
    if (AOptions.IntervalMs > 0) {
      // Sleeping until a point counted from the start keeps delays from piling up: at 10 ms,
      // message 3 goes out 30 ms after the start. CheckSynchronize then runs queued main-thread
      // work.
      std::this_thread::sleep_until(started + i * std::chrono::milliseconds(AOptions.IntervalMs));
      rtl::CheckSynchronize(0);
    }
  }
  const auto deadline = Clock::now() + AWait;
  while (logger && logger->Backlog() > 0 && Clock::now() < deadline) rtl::CheckSynchronize(1);
  // Covers the sending and the wait together.
  result.Seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (logger) {
    result.Dropped = logger->DroppedCount() - droppedBefore;
    result.Unsent = logger->Backlog();
  }
  return result;
}

std::string StreamReport(const TStreamOptions& AOptions, const TStreamResult& AResult) {
  char rate[64];
  // Guarded against a zero duration. For example, 1000 sent in 2.0 s gives "2.000 s (500/s)".
  std::snprintf(rate, sizeof(rate), "%.3f s (%.0f/s)", AResult.Seconds,
                AResult.Seconds > 0 ? double(AResult.Sent) / AResult.Seconds : 0.0);
  std::string report = "sent " + std::to_string(AResult.Sent) + " messages of " +
                       std::to_string(AOptions.Size) + " bytes in " + rate + ", dropped " +
                       std::to_string(AResult.Dropped);
  if (AResult.Unsent > 0) report += ", " + std::to_string(AResult.Unsent) + " still queued";
  return report;
}

}  // namespace wisp::send
