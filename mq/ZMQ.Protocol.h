#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mq/ZMQ.ConnectionWatch.h"
#include "mq/ZMQ.Context.h"
#include "mq/ZMQ.PackedMessage.h"
#include "mq/ZMQ.SendQueue.h"
#include "mq/ZMQ.Shared.h"
#include "mq/ZMQ.Socket.h"
#include "rtl/Thread.h"

namespace wisp {

class TZAuthenticator;
class TZCertificate;
class TZMQPollThread;

// The engine under every broker connection: one background thread (the
// protocol thread) that alone owns one ZeroMQ socket, drives the connection
// state, polls for input, hands application commands to the hooks, sends
// what other threads queued with Send, and, with heartbeats on, restarts a
// connection that went quiet. A message queued while the thread is idle wakes
// it, so that it leaves at once; each pass sends everything queued that the
// socket takes. A connection that ZeroMQ gave up on (see TZConnectionWatch)
// is made again after LivenessTimeout; until then queued messages stay
// queued.
//
// A client calls Connect (normally with a Dealer socket); a broker calls Bind
// (normally a Router socket, optionally as a Curve server) and may spread
// incoming application commands over a pool of worker threads.
//
// Every progress and failure line is broadcast as a TZMQLogMessage.
//
// The protocol is an rtl::TThread: the protocol thread is the thread object
// itself (Terminate and Terminated are the thread's). It starts with the
// first Bind or Connect, once the object is complete, so that it never runs
// into a subclass still under construction.
//
// Subclassing: override the Do* hooks. The protocol thread calls the hooks,
// so a subclass that overrides any hook must call StopThread() first thing
// in its destructor (the base destructor would otherwise stop the thread only
// after the subclass is gone), the rule of every rtl::TThread.
class TZMQProtocol : public rtl::TThread {
 public:
  // Heartbeat interval, liveness time-out, pause before reconnecting, and how
  // long Bind/Connect wait for the protocol thread.
  static constexpr std::chrono::milliseconds HeartbeatInterval{2500};
  static constexpr std::chrono::milliseconds LivenessTimeout{5000};
  static constexpr std::chrono::milliseconds ReconnectPause{500};
  static constexpr std::chrono::milliseconds ConnectWait{5000};
  // Messages waiting on our side (not yet taken by the socket) beyond which
  // Send drops new ones.
  static constexpr size_t DefaultMaxBacklog = 100000;

  // AHeartbeats: check liveness and call DoHeartbeat.
  // AExpectReplyRoutingFrames: messages for DoRecv carry a routing frame,
  // unwrapped first. AUseThreadPool: application commands go to worker
  // threads; APollThreads workers (0: one per logical processor; at least 2).
  // The protocol is Idle; its thread starts with the first Bind or Connect.
  TZMQProtocol(bool AHeartbeats, bool AExpectReplyRoutingFrames, bool AUseThreadPool,
               int32_t APollThreads);
  // Stops the protocol thread and the workers, closes the socket and frees
  // every message still queued, unsent.
  ~TZMQProtocol() override;
  TZMQProtocol(const TZMQProtocol&) = delete;
  TZMQProtocol& operator=(const TZMQProtocol&) = delete;

  // Asks the protocol thread to bind to ABrokerAddress and waits (up to
  // ConnectWait) for the outcome. With ACurveZMQ the socket is a Curve server
  // using the certificate file (see SetCertificateFile; created on first
  // use).
  bool Bind(const std::string& ABrokerAddress, TZSocketType ASocketType, bool ACurveZMQ);
  // Asks the protocol thread to connect and waits (up to ConnectWait) for the
  // outcome. A non-empty ABrokerPublicKey (40 characters of Z85) secures the
  // connection with Curve, with the key pair of the certificate file when
  // one is set, else a fresh pair; messages then leave only once the
  // handshake succeeded, and a failed handshake is reported once until one
  // succeeds. ZeroMQ connects in the background, so true does not mean the
  // broker is reachable yet; messages wait until it is.
  virtual bool Connect(const std::string& ABrokerAddress, const std::string& ABrokerPublicKey,
                       TZSocketType ASocketType);
  // Closes the socket on the protocol thread and leaves the protocol Idle;
  // waits (up to ConnectWait) until that is done. Queued messages stay
  // queued for a later Bind or Connect.
  void Disconnect();

  // Queues AMsg for the protocol thread and takes it over (AMsg becomes
  // null); never waits for the network. On a Dealer or Router socket the
  // empty delimiter is pushed on top first. A message without frames is
  // ignored and stays with the caller. When the backlog is full the message
  // is dropped and counted (DroppedCount). The message waits in the queue in
  // packed form (one block, no frame objects).
  void Send(PZMessage& AMsg);
  // As above, with ARoutingFrame pushed on top after the delimiter, so that
  // it is the first frame on the wire (a Router addressing a peer).
  // ARoutingFrame is taken over too.
  void Send(PZMessage& AMsg, PZFrame& ARoutingFrame);
  // Queues a message its sender packed itself, in wire order, delimiter
  // included (see SendsDelimiter); same rules as Send otherwise.
  void SendPacked(TZPackedMessage&& AMsg);
  // Whether Send puts an empty delimiter first: on Dealer and Router sockets.
  bool SendsDelimiter() const;
  // True while the backlog is full, so that a sender can skip building a
  // message that would be dropped; it then reports the drop with
  // CountDropped.
  bool BacklogFull() const { return FQueue.Full(); }
  void CountDropped() { FQueue.CountDrop(); }

  // 1, 2, 3 ... on successive calls, from any thread.
  int32_t NextMessageId();

  TZMQState State() const { return FState.load(); }
  // Identity the broker reported with command 1.
  std::string SelfId() const;
  bool Heartbeats() const { return FHeartbeats.load(); }
  void SetHeartbeats(bool AValue) { FHeartbeats.store(AValue); }
  // Last failure code (ZMQError); 1 when the last poll saw nothing.
  int32_t LastError() const { return FLastError.load(); }

  // Largest frame a peer may send, in bytes; -1 (the default): any. A peer
  // that sends a larger one loses its connection before the frame is read,
  // so that no peer can make this process hold messages of any size. A
  // client's peer may connect again to a bound socket; a connecting socket
  // connects a fresh one after LivenessTimeout (ZeroMQ itself would not).
  // Takes effect with the next Bind or Connect.
  int64_t MaxMessageSize() const { return FMaxMessageSize.load(); }
  void SetMaxMessageSize(int64_t AValue) { FMaxMessageSize.store(AValue); }

  // The certificate file (see TZCertificate; made on first use): the Curve
  // server's key pair for Bind, the client's own for Connect with a broker
  // key. Empty (the default): "cert" beside the executable for Bind, a
  // fresh pair for every Connect. Takes effect with the next Bind or Connect.
  void SetCertificateFile(const std::string& AFilename);
  // With a Curve Bind, every client is asked for through ACheck (with its
  // public key) before it is admitted, and its messages carry the key as
  // their UserId. Unset (the default): every client is admitted, without an
  // id. Before Bind.
  void SetAuthenticator(std::function<bool(const std::string& APublicKey)> ACheck);

  size_t MaxBacklog() const { return FQueue.MaxBacklog(); }
  void SetMaxBacklog(size_t AValue) { FQueue.SetMaxBacklog(AValue); }
  // Messages dropped because the backlog was full or the socket refused them.
  uint64_t DroppedCount() const { return FQueue.DroppedCount(); }
  // Messages queued on our side and not yet taken by the socket.
  size_t Backlog() const { return FQueue.Backlog(); }

  // Number of workers in the pool (0 without one).
  size_t PollThreadCount();
  // Workers started for APollThreads on a machine with AProcessors logical
  // processors.
  static int WorkerCount(int32_t APollThreads, unsigned AProcessors);

  // Tells the protocol thread to end and waits for it (on the protocol
  // thread itself: only tells it); the state ends as Shutdown. Safe to call
  // more than once.
  void StopThread();

 protected:
  // Hooks, all on the protocol thread unless noted.
  // After a successful connect, before the state becomes Connected.
  virtual void DoConnected() {}
  // With heartbeats on, every HeartbeatInterval while connected.
  virtual void DoHeartbeat() {}
  // Once per pass of the Connected state, after receiving and sending.
  virtual void DoIdle() {}
  // Every application command: ACommand is the command byte, AMsg the rest of
  // the message (first remaining frame on top), ARoutingFrame the sender's
  // routing frame or null. With the worker pool this runs on a worker, maybe
  // on several at once. A hook may take either over by moving it out;
  // otherwise both are freed afterwards. An exception ends the handling of
  // this one message (logged); it never stops the protocol thread.
  virtual void DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame);

  // Connects again to the last address, key and socket type.
  void Reconnect();

 private:
  friend class TZMQPollThread;

  struct TTarget {
    std::string Address;
    std::string PublicKey;
    TZSocketType SocketType;
    bool CurveZMQ;
  };

  void Execute() override;
  // Wakes the protocol thread from its pause when it is told to end.
  void TerminatedSet() override;
  void RunState(TZMQState AState);
  void ConnectedPass();
  PZMessage PollAndReceive();
  void HandleMessage(PZMessage& AMsg);
  void HandleDealerCommand(uint8_t ACommand, PZMessage& AMsg);
  void ProcessRecv(uint8_t ACommand, PZMessage& AMsg);
  void SendQueued();
  void CheckHeartbeats();
  bool DoBind();
  bool DoConnect();
  void DoDisconnect();

  void RequestState(TZMQState AState, const TTarget& ATarget);
  bool WaitForOutcome();
  bool OnProtocolThread() const;
  // Starts the protocol thread unless it runs, has run or was stopped.
  void EnsureStarted();
  void SleepFor(std::chrono::milliseconds ADuration);
  TTarget Target();

  void StartPool(int32_t APollThreads);
  void StopPool();
  void ReplacePollThread(TZMQPollThread* AWorker, const std::string& AError);

  std::atomic<TZMQState> FState{TZMQState::Idle};
  std::atomic<bool> FHeartbeats;
  const bool FExpectReplyRoutingFrames;
  const bool FUseThreadPool;
  std::atomic<int32_t> FLastError{ZMQError::None};
  std::atomic<int32_t> FMessageId{0};
  std::atomic<int64_t> FMaxMessageSize{-1};
  std::atomic<bool> FDisconnectRequested{false};

  // Where to bind or connect; written by callers, read by the protocol thread.
  mutable std::mutex FTargetLock;
  TTarget FTarget{"", "", TZSocketType::Pair, false};
  std::atomic<TZSocketType> FSocketType{TZSocketType::Pair};

  std::string FCertificateFile;  // under FTargetLock
  std::function<bool(const std::string&)> FAuthCheck;  // under FTargetLock
  bool FHandshakeReported = false;  // protocol thread

  mutable std::mutex FSelfIdLock;
  std::string FSelfId;

  // Owned by the protocol thread.
  std::unique_ptr<TZContext> FContext;
  TZSocket FSocket;
  std::string FSocketAddress;  // what FSocket was bound or connected to
  TZConnectionWatch FWatch;    // on FSocket while it connects
  std::unique_ptr<TZCertificate> FCertificate;
  std::unique_ptr<TZAuthenticator> FAuthenticator;
  std::chrono::steady_clock::time_point FLastHeartbeatSent;
  std::chrono::steady_clock::time_point FLastHeartbeatRecv;

  // Callers append, the protocol thread takes and sends.
  TZSendQueue FQueue{DefaultMaxBacklog};

  // Worker pool.
  std::unique_ptr<TZContext> FPollThreadsContext;
  TZSocket FPollThreadsSocket;
  std::mutex FPoolLock;
  bool FPoolStopping = false;
  std::vector<std::unique_ptr<TZMQPollThread>> FPollThreads;
  std::vector<std::unique_ptr<TZMQPollThread>> FRetiredPollThreads;

  // Thread control: the state machine has ended (the state is Shutdown);
  // the pause that Terminate cuts short.
  std::atomic<bool> FFinished{false};
  std::once_flag FStartOnce;
  std::mutex FSleepLock;
  std::condition_variable FSleepWake;
};

// One worker of the pool: pulls application commands from
// "inproc://workers" and hands them to the protocol's DoRecv on its own
// thread. A worker that ends with an exception is replaced by a new one.
// Final: its constructor starts the thread, which must not meet a subclass
// under construction.
class TZMQPollThread final : public rtl::TThread {
 public:
  // Starts at once.
  TZMQPollThread(TZMQProtocol* AParent, TZContext* AContext);
  // Tells the worker to end and waits for it.
  ~TZMQPollThread() override;

 private:
  void Execute() override;

  TZMQProtocol* FParent;  // not owned
  TZContext* FContext;    // not owned: the parent's worker-channel context
};

}  // namespace wisp
