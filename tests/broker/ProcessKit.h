#pragma once

// Runs a built program as a child process with its standard input and output
// on pipes, for tests that check what a tool prints and how it reacts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Wait.h"

namespace wisp::broker::test {

class TChildProcess {
 public:
  // Starts AProgram with AArgs; standard error goes where standard output goes.
  TChildProcess(const std::string& AProgram, const std::vector<std::string>& AArgs) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    std::vector<std::string> args{AProgram};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    FPid = fork();
    if (FPid < 0) throw std::runtime_error("fork");
    if (FPid == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      dup2(output[1], STDERR_FILENO);
      execv(AProgram.c_str(), argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    FInput = input[1];
    FOutput = output[0];
    FReader = std::thread([this] { ReadOutput(); });
  }

  ~TChildProcess() {
    if (!FStatus) {
      kill(FPid, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
    CloseInput();
    FReader.join();
    close(FOutput);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  void WriteLine(const std::string& ALine) {
    const std::string text = ALine + "\n";
    if (write(FInput, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("write to child");
  }
  void CloseInput() {
    if (FInput >= 0) close(FInput);
    FInput = -1;
  }

  std::string Output() const {
    std::lock_guard lock(FLock);
    return FText;
  }
  bool Printed(const std::string& APart) const {
    return Output().find(APart) != std::string::npos;
  }
  // Polls the output until APart shows up.
  bool WaitFor(const std::string& APart,
               std::chrono::milliseconds ATimeout = std::chrono::milliseconds(10000)) const {
    return wisp::test::WaitUntil([&] { return Printed(APart); }, ATimeout,
                                 std::chrono::milliseconds(10));
  }

  // The exit code once the process ended within ATimeout (-signal when a
  // signal ended it); nothing when it still runs.
  std::optional<int> Wait(std::chrono::milliseconds ATimeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (!FStatus) {
      int status = 0;
      const pid_t done = waitpid(FPid, &status, WNOHANG);
      if (done == FPid) {
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        // All it printed is read before the caller looks at the output.
        wisp::test::WaitUntil([&] { return OutputEnded(); }, std::chrono::seconds(5),
                              std::chrono::milliseconds(1));
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FStatus;
  }
  void Signal(int ASignal) { kill(FPid, ASignal); }
  pid_t Pid() const { return FPid; }

 private:
  bool OutputEnded() const {
    std::lock_guard lock(FLock);
    return FOutputEnded;
  }
  void ReadOutput() {
    char chunk[4096];
    while (true) {
      const ssize_t count = read(FOutput, chunk, sizeof chunk);
      if (count <= 0) {
        if (count < 0 && errno == EINTR) continue;
        std::lock_guard lock(FLock);
        FOutputEnded = true;
        return;
      }
      std::lock_guard lock(FLock);
      FText.append(chunk, static_cast<size_t>(count));
    }
  }

  pid_t FPid = -1;
  int FInput = -1;
  int FOutput = -1;
  std::optional<int> FStatus;
  mutable std::mutex FLock;
  std::string FText;
  bool FOutputEnded = false;
  std::thread FReader;
};

}  // namespace wisp::broker::test
