#include "mq/ZMQ.Protocol.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <thread>
#include <zmq.h>

#include "mq/ZMQ.API.h"
#include "mq/ZMQ.Authenticator.h"
#include "mq/ZMQ.Certificate.h"
#include "mq/ZMQ.Error.h"
#include "mq/ZMQ.Shared.h"
#include "rtl/Files.h"
#include "rtl/Locked.h"
#include "rtl/SysInfo.h"

namespace wisp {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds PollStep{5};
constexpr const char* WorkersEndpoint = "inproc://workers";

std::string ExceptionText(const std::exception_ptr& AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void LogException(const std::exception_ptr& AError) {
  BroadcastZMQLog("Error! Exception [" + ExceptionText(AError) + "]");
}

}  // namespace

// ---- construction and shutdown -------------------------------------------

TZMQProtocol::TZMQProtocol(bool AHeartbeats, bool AExpectReplyRoutingFrames,
                           bool AUseThreadPool, int32_t APollThreads)
    : rtl::TThread(true),
      FHeartbeats(AHeartbeats),
      FExpectReplyRoutingFrames(AExpectReplyRoutingFrames),
      FUseThreadPool(AUseThreadPool),
      FContext(std::make_unique<TZContext>()) {
  FLastHeartbeatSent = FLastHeartbeatRecv = Clock::now();
  if (FUseThreadPool) StartPool(APollThreads);
}

TZMQProtocol::~TZMQProtocol() {
  StopThread();
  if (FUseThreadPool) StopPool();
  FAuthenticator.reset();
  // Closes FSocket (linger 0) and terminates the native context.
  FContext.reset();
  FCertificate.reset();
  FQueue.Clear();
}

void TZMQProtocol::StopThread() {
  Terminate();
  std::call_once(FStartOnce, [] {});  // no start from now on
  if (!Started()) {
    FFinished.store(true);
    FState.store(TZMQState::Shutdown);
    return;
  }
  if (!OnProtocolThread()) TerminateAndWait();
}

void TZMQProtocol::EnsureStarted() {
  std::call_once(FStartOnce, [this] {
    if (!Terminated()) Start();
  });
}

void TZMQProtocol::TerminatedSet() {
  // Taking the lock orders the notification after a sleeper's last look at
  // Terminated, so the wake-up cannot be lost.
  { std::lock_guard lock(FSleepLock); }
  FSleepWake.notify_all();
  FQueue.Wake();
}

bool TZMQProtocol::OnProtocolThread() const { return rtl::TThread::CurrentThread() == this; }

void TZMQProtocol::SleepFor(std::chrono::milliseconds ADuration) {
  std::unique_lock lock(FSleepLock);
  FSleepWake.wait_for(lock, ADuration, [this] { return Terminated(); });
}

// ---- caller side -----------------------------------------------------------

bool TZMQProtocol::Bind(const std::string& ABrokerAddress, TZSocketType ASocketType,
                        bool ACurveZMQ) {
  RequestState(TZMQState::Bind, {ABrokerAddress, "", ASocketType, ACurveZMQ});
  return WaitForOutcome();
}

bool TZMQProtocol::Connect(const std::string& ABrokerAddress,
                           const std::string& ABrokerPublicKey, TZSocketType ASocketType) {
  RequestState(TZMQState::Connect, {ABrokerAddress, ABrokerPublicKey, ASocketType, false});
  return WaitForOutcome();
}

void TZMQProtocol::RequestState(TZMQState AState, const TTarget& ATarget) {
  {
    std::lock_guard lock(FTargetLock);
    FTarget = ATarget;
  }
  FSocketType.store(ATarget.SocketType);
  // A thread that has ended takes no more requests; its state stays Shutdown.
  if (!FFinished.load()) FState.store(AState);
  EnsureStarted();
}

TZMQProtocol::TTarget TZMQProtocol::Target() {
  std::lock_guard lock(FTargetLock);
  return FTarget;
}

bool TZMQProtocol::WaitForOutcome() {
  const auto deadline = Clock::now() + ConnectWait;
  for (;;) {
    const TZMQState state = FState.load();
    if (state == TZMQState::Connected) return true;
    if (state == TZMQState::Idle || state == TZMQState::Shutdown || FFinished.load()) return false;
    // On the protocol thread nothing advances the state while we wait here;
    // shutting down must not have to sit out the whole wait.
    if (Terminated() || Clock::now() >= deadline) return false;
    SleepFor(PollStep);
  }
}

void TZMQProtocol::Disconnect() {
  if (OnProtocolThread()) {
    DoDisconnect();
    FState.store(TZMQState::Idle);
    return;
  }
  if (FFinished.load()) return;
  // Never bound or connected: nothing to close, nobody to wait for.
  if (!Started()) return;
  FDisconnectRequested.store(true);
  FState.store(TZMQState::Disconnect);
  const auto deadline = Clock::now() + ConnectWait;
  while (FState.load() == TZMQState::Disconnect && !FFinished.load() && Clock::now() < deadline)
    std::this_thread::sleep_for(PollStep);
}

void TZMQProtocol::SetCertificateFile(const std::string& AFilename) {
  std::lock_guard lock(FTargetLock);
  FCertificateFile = AFilename;
}

void TZMQProtocol::SetAuthenticator(std::function<bool(const std::string&)> ACheck) {
  std::lock_guard lock(FTargetLock);
  FAuthCheck = std::move(ACheck);
}

void TZMQProtocol::Reconnect() {
  const TTarget target = Target();
  Connect(target.Address, target.PublicKey, target.SocketType);
}

void TZMQProtocol::Send(PZMessage& AMsg) {
  PZFrame none;
  Send(AMsg, none);
}

void TZMQProtocol::Send(PZMessage& AMsg, PZFrame& ARoutingFrame) {
  if (!AMsg || AMsg->Count() == 0) return;
  PZMessage msg = std::move(AMsg);
  PZFrame routing = std::move(ARoutingFrame);
  // The broker is absent or slow: the caller must never wait for it.
  if (FQueue.Full()) {
    FQueue.CountDrop();
    return;
  }
  FQueue.Push(TZPackedMessage::Pack(*msg, routing.get(), SendsDelimiter()));
}

void TZMQProtocol::SendPacked(TZPackedMessage&& AMsg) { FQueue.Push(std::move(AMsg)); }

bool TZMQProtocol::SendsDelimiter() const {
  const TZSocketType type = FSocketType.load();
  return type == TZSocketType::Dealer || type == TZSocketType::Router;
}

int32_t TZMQProtocol::NextMessageId() { return FMessageId.fetch_add(1) + 1; }

std::string TZMQProtocol::SelfId() const {
  std::lock_guard lock(FSelfIdLock);
  return FSelfId;
}

void TZMQProtocol::DoRecv(uint8_t, PZMessage&, PZFrame&) {}

// ---- the protocol thread ---------------------------------------------------

void TZMQProtocol::Execute() {
  try {
    while (!Terminated()) RunState(FState.load());
  } catch (...) {
    LogException(std::current_exception());
  }
  FFinished.store(true);
  FState.store(TZMQState::Shutdown);
}

void TZMQProtocol::RunState(TZMQState AState) {
  switch (AState) {
    case TZMQState::Idle:
    case TZMQState::Shutdown:
      SleepFor(PollStep);
      break;
    case TZMQState::Bind:
    case TZMQState::Connect: {
      // A socket or certificate that cannot be made fails this request only;
      // the thread stays ready for the next one.
      bool ok = false;
      try {
        if (AState == TZMQState::Bind) {
          ok = DoBind();
        } else {
          ok = DoConnect();
          if (ok) DoConnected();
        }
      } catch (...) {
        LogException(std::current_exception());
        ok = false;
      }
      FState.store(ok ? TZMQState::Connected : TZMQState::Idle);
      break;
    }
    case TZMQState::Connected:
      ConnectedPass();
      break;
    case TZMQState::Disconnect:
      DoDisconnect();
      // Our own Disconnect stays down; the broker's command 3 comes back.
      FState.store(FDisconnectRequested.exchange(false) ? TZMQState::Idle
                                                         : TZMQState::Disconnected);
      break;
    case TZMQState::Disconnected:
      SleepFor(ReconnectPause);
      if (!Terminated()) Reconnect();
      break;
  }
}

void TZMQProtocol::ConnectedPass() {
  try {
    PZMessage msg = PollAndReceive();
    if (msg) {
      HandleMessage(msg);
    } else if (FLastError.load() == ZMQError::Recv) {
      BroadcastZMQLog("Error! Recv error");
    } else if (FLastError.load() == ZMQError::Oversized) {
      BroadcastZMQLog("Error! Message over " + std::to_string(FMaxMessageSize.load()) +
                      " bytes dropped");
    } else if (FLastError.load() == ZMQError::Poll) {
      BroadcastZMQLog("Error! Poll interrupted, shutting down");
      Terminate();
    }
  } catch (const EZMQError& e) {
    BroadcastZMQLog("Error! Recv exception [" + e.Message() + "]");
  } catch (...) {
    // Input from the network (or a hook's failure over it) drops that one
    // message and never stops the thread.
    LogException(std::current_exception());
  }
  if (FWatch.HandshakeSucceeded()) FHandshakeReported = false;
  if (FWatch.HandshakeFailed() && !FHandshakeReported) {
    FHandshakeReported = true;
    const bool curve = !Target().PublicKey.empty();
    BroadcastZMQLog("Error! The broker at " + FSocketAddress + " refused the " +
                    (curve ? "secure handshake: check the broker key"
                           : "handshake: it may need a broker key (Curve)") +
                    "; messages wait");
  }
  if (FWatch.GivenUp(LivenessTimeout)) {
    BroadcastZMQLog("Error! Connection to broker ended for good - connecting again");
    FState.store(TZMQState::Connect);
  }
  // A message sent on a socket about to be closed would be lost with it, and
  // so would one handed to a connection that is lost and not tried again.
  if (FState.load() == TZMQState::Connected && !FWatch.Lost()) SendQueued();
  if (FHeartbeats.load()) CheckHeartbeats();
  DoIdle();
}

PZMessage TZMQProtocol::PollAndReceive() {
  // Messages the socket could not take yet wait for it to become writable;
  // otherwise the thread sleeps until input arrives or a Send wakes it, and
  // does not sleep at all when messages are queued already.
  // A connection lost and not tried again takes nothing: the thread only
  // waits for the socket's events then.
  const bool holding = FWatch.Lost();
  const bool kept = !holding && FQueue.HasKept();
  const bool armed = !holding && !kept && FQueue.ArmWake();
  zmq_pollitem_t items[3] = {
      {FSocket.Handle(), 0, short(ZMQ_POLLIN | (kept ? ZMQ_POLLOUT : 0)), 0},
      {nullptr, FQueue.WakeHandle(), ZMQ_POLLIN, 0},
      {FWatch.Handle(), 0, ZMQ_POLLIN, 0}};
  const int polled = ZMQAPI().zmq_poll(items, FWatch.Handle() ? 3 : 2,
                                       kept || armed || holding ? long(PollStep.count()) : 0L);
  const bool woken = polled > 0 && (items[1].revents & ZMQ_POLLIN) != 0;
  if (armed || woken) FQueue.DisarmWake(woken);
  if (polled > 0 && (items[2].revents & ZMQ_POLLIN) != 0) FWatch.ReadEvents();
  if (polled < 0) {
    FLastError.store(ZMQError::Poll);
    return nullptr;
  }
  if ((items[0].revents & ZMQ_POLLIN) == 0) {
    FLastError.store(ZMQError::PollTimeout);
    return nullptr;
  }
  PZMessage msg = FSocket.Receive();
  if (!msg) FLastError.store(FSocket.LastOversized() ? ZMQError::Oversized : ZMQError::Recv);
  return msg;
}

void TZMQProtocol::HandleMessage(PZMessage& AMsg) {
  switch (FSocket.SocketType()) {
    case TZSocketType::Router:
      if (AMsg->Count() >= 3) {
        PZFrame routing = AMsg->Pop();
        AMsg->Pop();  // delimiter
        const auto command = uint8_t(AMsg->PopEnum(1));
        DoRecv(command, AMsg, routing);
        return;
      }
      break;
    case TZSocketType::Dealer:
      if (AMsg->Count() >= 2) {
        AMsg->Pop();  // delimiter
        HandleDealerCommand(uint8_t(AMsg->PopEnum(1)), AMsg);
        return;
      }
      break;
    default:
      break;
  }
  FLastError.store(ZMQError::Malformed);
}

void TZMQProtocol::HandleDealerCommand(uint8_t ACommand, PZMessage& AMsg) {
  switch (ACommand) {
    case ZMQCommand::Identity: {
      std::string id = AMsg->PopString();
      std::lock_guard lock(FSelfIdLock);
      FSelfId = std::move(id);
      break;
    }
    case ZMQCommand::Heartbeat:
      FLastHeartbeatRecv = Clock::now();
      break;
    case ZMQCommand::Disconnect:
      FState.store(TZMQState::Disconnect);
      break;
    default:
      if (FUseThreadPool) {
        AMsg->PushEnum(ACommand, 1);
        FPollThreadsSocket.Send(AMsg);
      } else {
        ProcessRecv(ACommand, AMsg);
      }
      break;
  }
}

void TZMQProtocol::ProcessRecv(uint8_t ACommand, PZMessage& AMsg) {
  PZFrame routing;
  if (FExpectReplyRoutingFrames) {
    if (AMsg->Count() < 2) return;
    routing = AMsg->Unwrap();
  }
  DoRecv(ACommand, AMsg, routing);
}

void TZMQProtocol::SendQueued() {
  // Sent outside the queue's lock so that callers of Send never wait for the
  // network; a socket that cannot take more keeps the rest, in order, for
  // the next pass instead of blocking this thread.
  FQueue.TakeQueued();
  while (FQueue.HasKept()) {
    const TZSendResult result = FSocket.TrySend(FQueue.Front());
    if (result == TZSendResult::WouldBlock) return;
    if (result == TZSendResult::Failed) FQueue.CountDrop();
    FQueue.PopFront();
  }
}

void TZMQProtocol::CheckHeartbeats() {
  const auto now = Clock::now();
  if (now - FLastHeartbeatSent > HeartbeatInterval) {
    DoHeartbeat();
    FLastHeartbeatSent = now;
  }
  if (now - FLastHeartbeatRecv > LivenessTimeout) {
    BroadcastZMQLog("Error! Disconnected from broker - retrying");
    SleepFor(ReconnectPause);
    if (!Terminated()) Reconnect();
  }
}

bool TZMQProtocol::DoBind() {
  const TTarget target = Target();
  // A second Bind must not leave the first socket holding the endpoint.
  DoDisconnect();
  FSocket = TZSocket(FContext.get(), target.SocketType);
  FSocket.SetMaxMessageSize(FMaxMessageSize.load());
  if (target.CurveZMQ) {
    std::string path;
    std::function<bool(const std::string&)> check;
    {
      std::lock_guard lock(FTargetLock);
      path = FCertificateFile;
      check = FAuthCheck;
    }
    if (path.empty()) path = rtl::JoinPath(rtl::ExecutableFolder(), "cert");
    bool created = false;
    FCertificate = LoadOrCreateCertificate(path, &created);
    if (created) BroadcastZMQLog("Certificate created");
    // The handler answers before the socket takes its first connection.
    if (check) {
      FAuthenticator = std::make_unique<TZAuthenticator>(*FContext, std::move(check));
      if (!FAuthenticator->Running())
        throw EZMQError("Unable to start the authentication handler.");
    }
    FCertificate->Apply(FSocket);
    FSocket.SetCurveServer(true);
  }
  if (FSocket.Bind(target.Address) != -1) {
    FSocketAddress = target.Address;
    BroadcastZMQLog("Broker is active at " + target.Address);
    return true;
  }
  BroadcastZMQLog("Error! Unable to start broker at " + target.Address);
  DoDisconnect();
  return false;
}

bool TZMQProtocol::DoConnect() {
  const TTarget target = Target();
  DoDisconnect();
  FSocket = TZSocket(FContext.get(), target.SocketType);
  FSocket.SetLinger(0);
  FSocket.SetMaxMessageSize(FMaxMessageSize.load());
  FWatch.Start(FContext.get(), FSocket);
  if (!target.PublicKey.empty()) {
    const std::string path = rtl::ReadLocked(FTargetLock, FCertificateFile);
    FCertificate = path.empty() ? std::make_unique<TZCertificate>()
                                : LoadOrCreateCertificate(path);
    FCertificate->Apply(FSocket);
    FSocket.SetCurveServerKey(target.PublicKey);
    // Until a broker accepted our key, messages stay in our backlog, where
    // a later Connect with another key still finds them.
    FSocket.SetImmediate(true);
  }
  BroadcastZMQLog("Connecting to broker at " + target.Address);
  const bool ok = FSocket.Connect(target.Address);
  if (ok) {
    FSocketAddress = target.Address;
    BroadcastZMQLog("Connected to broker at " + target.Address);
  } else {
    BroadcastZMQLog("Error! Unable to connect to broker at " + target.Address);
  }
  if (FHeartbeats.load()) FLastHeartbeatSent = FLastHeartbeatRecv = Clock::now();
  return ok;
}

void TZMQProtocol::DoDisconnect() {
  FWatch.Stop(FContext.get(), FSocket);
  if (FSocket.IsOpen()) {
    FSocket.Disconnect(FSocketAddress);
    FSocket.Free(FContext.get());
  }
  FSocketAddress.clear();
  FCertificate.reset();
  FAuthenticator.reset();
}

// ---- worker pool -----------------------------------------------------------

int TZMQProtocol::WorkerCount(int32_t APollThreads, unsigned AProcessors) {
  const int count = APollThreads != 0 ? APollThreads : int(AProcessors);
  return std::max(count, 2);
}

void TZMQProtocol::StartPool(int32_t APollThreads) {
  FPollThreadsContext = std::make_unique<TZContext>();
  FPollThreadsSocket = TZSocket(FPollThreadsContext.get(), TZSocketType::Push);
  FPollThreadsSocket.Bind(WorkersEndpoint);
  const int count = WorkerCount(APollThreads, std::thread::hardware_concurrency());
  std::lock_guard lock(FPoolLock);
  for (int i = 0; i < count; ++i)
    FPollThreads.push_back(std::make_unique<TZMQPollThread>(this, FPollThreadsContext.get()));
}

void TZMQProtocol::StopPool() {
  std::vector<std::unique_ptr<TZMQPollThread>> workers;
  std::vector<std::unique_ptr<TZMQPollThread>> retired;
  {
    std::lock_guard lock(FPoolLock);
    FPoolStopping = true;
    workers.swap(FPollThreads);
    retired.swap(FRetiredPollThreads);
  }
  for (auto& worker : workers) worker->Terminate();
  // Joined outside the lock: a failing worker takes it to ask for a successor.
  workers.clear();
  retired.clear();
  FPollThreadsSocket.Free(FPollThreadsContext.get());
  FPollThreadsContext.reset();
}

void TZMQProtocol::ReplacePollThread(TZMQPollThread* AWorker, const std::string& AError) {
  std::vector<std::unique_ptr<TZMQPollThread>> finished;
  {
    std::lock_guard lock(FPoolLock);
    if (!FPoolStopping) {
      auto it = std::find_if(FPollThreads.begin(), FPollThreads.end(),
                             [AWorker](const auto& w) { return w.get() == AWorker; });
      if (it != FPollThreads.end()) {
        // Workers retired earlier have ended by now; this one is still on
        // its way out and is joined on the next replacement or at shutdown.
        finished.swap(FRetiredPollThreads);
        FRetiredPollThreads.push_back(std::move(*it));
        *it = std::make_unique<TZMQPollThread>(this, FPollThreadsContext.get());
      }
    }
  }
  finished.clear();
  BroadcastZMQLog("Error! Exception [" + AError + "]");
}

size_t TZMQProtocol::PollThreadCount() {
  std::lock_guard lock(FPoolLock);
  return FPollThreads.size();
}

TZMQPollThread::TZMQPollThread(TZMQProtocol* AParent, TZContext* AContext)
    : rtl::TThread(true), FParent(AParent), FContext(AContext) {
  Start();
}

TZMQPollThread::~TZMQPollThread() { TerminateAndWait(); }

void TZMQPollThread::Execute() {
  TZSocket socket;
  try {
    socket = TZSocket(FContext, TZSocketType::Pull);
    socket.Connect(WorkersEndpoint);
    // DoRecv is virtual: call it only once the protocol has left Idle, which
    // happens after the subclass finished constructing. Reading the state
    // orders us after that; the hand-over through libzmq alone would not.
    bool started = false;
    while (!Terminated()) {
      if (!started) {
        started = FParent->State() != TZMQState::Idle;
        if (!started) {
          std::this_thread::sleep_for(PollStep);
          continue;
        }
      }
      const TZPollResult polled = socket.Poll(ZPOLLIN, int(PollStep.count()));
      if (polled == TZPollResult::PollError) {
        BroadcastZMQLog("Error! Poll interrupted, shutting down");
        break;
      }
      if (polled != TZPollResult::PollAvailable) continue;
      PZMessage msg = socket.Receive();
      if (!msg) {
        BroadcastZMQLog("Error! Recv error");
        continue;
      }
      const auto command = uint8_t(msg->PopEnum(1));
      FParent->ProcessRecv(command, msg);
    }
  } catch (...) {
    socket.Free(FContext);
    FParent->ReplacePollThread(this, ExceptionText(std::current_exception()));
    return;
  }
  socket.Free(FContext);
}

}  // namespace wisp
