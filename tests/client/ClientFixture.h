/*
 * Gives every client test the same starting point. SetUp checks that the process-wide master
 * client exists, returns the shared client, configuration and facade state to its start-up form,
 * and routes the master's onLogSent notifications into a TSentRecorder. TearDown unhooks the
 * master's and the facade's callbacks before resetting again, so a later test's sends cannot reach
 * a recorder destroyed with this fixture.
 */
#pragma once

// Shared fixture of the log client tests: puts the process-wide client state
// back to its start-up form and records what the host is told was sent.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/liblogtest.Watch.h"
#include "client/liblogtest.h"
#include "rtl/Object.h"
#include "rtl/UIServices.h"
#include "cloudlogging/x.CloudLogging.h"

namespace wisp::testing {

// One host notification as recorded. The fields follow OnSent's parameter order, which the brace
// initialiser in OnSent relies on.
struct TSentLine {
  std::string Msg;
  std::string Level;
  std::string Service;
  std::int32_t DataFormat;
  std::vector<std::uint8_t> Data;
};

// Receives onLogSent; safe to call from several threads.
class TSentRecorder : public rtl::TObject {
 public:
  void OnSent(const std::string& AMsg, const std::string& ALevel, const std::string& AService,
              std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData) {
    std::lock_guard guard(lock_);
    lines_.push_back({AMsg, ALevel, AService, ADataFormat, AData});
  }
  // Returns a copy taken under the lock, so a test can iterate it while other threads keep
  // appending.
  std::vector<TSentLine> Lines() const {
    std::lock_guard guard(lock_);
    return lines_;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& l : Lines()) out.push_back(l.Msg);
    return out;
  }
  void Clear() {
    std::lock_guard guard(lock_);
    lines_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<TSentLine> lines_;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(logtest, nullptr);
    ResetState();
    logtest->SetonLogSent(tLogTestSend(&sent, &TSentRecorder::OnSent));
  }
  void TearDown() override {
    logtest->SetonLogSent(nullptr);
    logtest->SetonLogSentSimples(nullptr);
    CloudLog::SetOnMessageSent(nullptr);
    ResetState();
  }

  // Static so both SetUp and TearDown can use it. The cloud log level goes back to Warning, which
  // is why tests that need Info sends raise it themselves.
  static void ResetState() {
    CloudLog::Disconnect();
    CloudLog::SetLogLevel(TgoLogLevel::Warning);
    LogConfig->SetEnabled(true);
    LogConfig->SetKeepErrors(true);
    logtest->SetnoInfo(false);
    logtest->SetInfoStr("");
    logtest->SetEnabled(true);
    logtest->Setlogtoserver(true);
    logtest->Setlogtodebug(false);
    logtest->SetonAppLog(nullptr);
    rtl::HeadlessUIServices()->Reset();
  }

  TSentRecorder sent;
};

}  // namespace wisp::testing
