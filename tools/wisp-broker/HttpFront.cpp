/*
 * Puts a front between accepted sockets and httplib's request handling. The listening thread hands
 * each accepted socket to TFront. One receiving thread polls the connections that are idle or
 * still sending headers. It reads their heads, enforces limits on header size and count, header
 * deadlines, body size and the number of connections, and answers bad requests itself with a short
 * JSON error. Whole heads go to a worker pool, except GETs of the stream path, which go to a
 * separate pool capped at MaxStreams. A worker runs httplib over a TSocketStream and, when the
 * request was read exactly, hands the connection back for keep-alive. The inbox, busy sockets and
 * stop flag are shared under FLock, and an eventfd wakes the receiver.
 */
#include "tools/wisp-broker/HttpFront.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/wisp-broker/ParseNumber.h"

namespace wisp::broker {
namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The listening thread runs each accepted connection's task at once: the
// task only hands the socket to the front.
class TInlineQueue : public httplib::TaskQueue {
 public:
  // Runs the task synchronously; the overridden process_and_close_socket only hands the socket to
  // TFront, so accepting never waits on a request.
  void enqueue(std::function<void()> AFn) override { AFn(); }
  // Nothing is ever queued, so there is nothing to stop.
  void shutdown() override {}
};

// What a request's line and headers, as far as they came, tell.
struct THead {
  enum class TState { Incomplete, Whole, TooLarge, Bad };
  TState State = TState::Incomplete;
  // Stays 0 until State is Whole.
  size_t Length = 0;      // the line and headers with the blank line after them
  size_t BodyLength = 0;  // Content-Length
  bool Chunked = false;   // a Transfer-Encoding: its end is known only by reading it
  // Decides which pool serves the request and whether it counts against MaxStreams.
  bool Stream = false;    // a GET of the stream path
};

// Only AText is lowercased, so APrefix must already be lowercase, as both callers' prefixes are.
bool StartsWithNoCase(std::string_view AText, std::string_view APrefix) {
  return AText.size() >= APrefix.size() &&
         std::equal(APrefix.begin(), APrefix.end(), AText.begin(), [](char AWant, char AGot) {
           return std::tolower(static_cast<unsigned char>(AGot)) == AWant;
         });
}

// Only spaces and tabs are trimmed, the blanks allowed around a header value.
std::string_view Trimmed(std::string_view AText) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t')) AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t')) AText.remove_suffix(1);
  return AText;
}

THead ReadHead(std::string_view ABuffer, const THttpLimits& ALimits,
               const std::string& AStreamPath) {
  THead head;
  const size_t end = ABuffer.find("\r\n\r\n");
  // Until the blank line arrives, part is the whole buffer, so the size and line checks below also
  // stop a head that is still growing.
  const std::string_view part = ABuffer.substr(0, end == std::string_view::npos ? end : end + 4);
  // The request line, the headers and the blank line.
  const auto lines = static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
  // The +2 covers the request line and the blank line: with MaxHeaderCount 50, a head of 52
  // newlines passes.
  if (part.size() > ALimits.MaxHeaderBytes || lines > ALimits.MaxHeaderCount + 2) {
    head.State = THead::TState::TooLarge;
    return head;
  }
  // No blank line yet: Incomplete, so the caller waits for more bytes.
  if (end == std::string_view::npos) return head;
  head.Length = end + 4;
  size_t pos = part.find("\r\n");
  const std::string_view requestLine = part.substr(0, pos);
  const std::string streamGet = "GET " + AStreamPath;
  // The path must be followed by '?' or ' ': for a path "/live", "GET /live?x" and "GET /live
  // HTTP/1.1" match but "GET /lives" does not.
  head.Stream = requestLine.starts_with(streamGet) && requestLine.size() > streamGet.size() &&
                (requestLine[streamGet.size()] == '?' || requestLine[streamGet.size()] == ' ');
  bool haveLength = false;
  // pos starts after the request line's CRLF, and each pass takes one header line, stopping at the
  // blank line.
  for (pos += 2; pos < end;) {
    const size_t eol = part.find("\r\n", pos);
    const std::string_view line = part.substr(pos, eol - pos);
    pos = eol + 2;
    if (StartsWithNoCase(line, "content-length:")) {
      uint64_t length = 0;
      // 15 is the length of "content-length:"; a second Content-Length, even one with the same
      // value, makes the request Bad.
      if (haveLength || !ParseNumber(Trimmed(line.substr(15)), length)) {
        head.State = THead::TState::Bad;
        return head;
      }
      haveLength = true;
      head.BodyLength = length;
    } else if (StartsWithNoCase(line, "transfer-encoding:")) {
      // Any Transfer-Encoding header counts, whatever its value.
      head.Chunked = true;
    }
  }
  // Both at once is how one request is smuggled inside another.
  head.State = haveLength && head.Chunked ? THead::TState::Bad : THead::TState::Whole;
  return head;
}

// Covers the statuses Refuse uses; 503 falls to the default.
const char* Reason(int AStatus) {
  switch (AStatus) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
  }
}

// The events of ASocket once one of AEvents (or a hang-up, or an error)
// came; 0 after ATimeout.
short Poll(int ASocket, short AEvents, std::chrono::milliseconds ATimeout) {
  pollfd fd{ASocket, AEvents, 0};
  int ready;
  do {
    ready = ::poll(&fd, 1, static_cast<int>(ATimeout.count()));
  } while (ready < 0 && errno == EINTR);
  // A poll error other than EINTR also gives 0, which callers read as a timeout.
  return ready > 0 ? fd.revents : 0;
}

// If the lookup fails, AIp and APort keep their values; for a family other than IPv4 or IPv6, AIp
// becomes empty and APort is left alone.
void Address(int ASocket, bool APeer, std::string& AIp, int& APort) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  if ((APeer ? ::getpeername(ASocket, any, &length) : ::getsockname(ASocket, any, &length)) != 0)
    return;
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    APort = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    APort = ntohs(v6->sin6_port);
  }
  AIp = text;
}

// One client connection: its socket, closed with it, and the bytes received
// and not yet given to the server.
struct TConnection {
  // The shared counter counts every live connection, waiting or being served, and DropBeyondCap
  // tests it.
  TConnection(int ASocket, std::atomic<size_t>& AOpen) : Socket(ASocket), Open(AOpen) { ++Open; }
  // Destroying the connection is what closes it, so dropping the pointer anywhere ends it: a
  // refusal, the cap, or a queue cleared by Shut.
  ~TConnection() {
    ::shutdown(Socket, SHUT_RDWR);
    ::close(Socket);
    --Open;
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  const int Socket;
  std::atomic<size_t>& Open;
  std::string Buffer;
  // Since orders the connections for DropBeyondCap, oldest first.
  TClock::time_point Since;     // waiting for a request since
  TClock::time_point Deadline;  // for the next bytes of its headers
  // Started is false only for an idle kept-alive connection with nothing buffered; its Deadline is
  // then the keep-alive limit, and when it passes the connection closes without a 408.
  bool Started = false;         // the deadline counts for a request that has begun
  // Receive looks again only at connections that are fresh or past their deadline.
  bool Fresh = true;            // bytes came since it was last looked at
  THead Head;
};

using TConnectionPtr = std::unique_ptr<TConnection>;

// The server's end of one request: first what the front read ahead, then
// the socket; never more than the headers and the largest body allowed.
// What is read beyond the request stays in the connection's buffer.
class TSocketStream : public httplib::Stream {
 public:
  TSocketStream(TConnection& AConnection, const THttpLimits& ALimits)
      : FConnection(AConnection),
        FLimit(AConnection.Head.Length + ALimits.MaxBody),
        FTimeout(ALimits.IoTimeout) {}
  // Removes the bytes the server used; anything after them, such as a pipelined next request,
  // stays for the receiving thread.
  ~TSocketStream() override { FConnection.Buffer.erase(0, FPos); }
  TSocketStream(const TSocketStream&) = delete;
  TSocketStream& operator=(const TSocketStream&) = delete;

  // All of the request, no more and no less, was read.
  bool ReadExactly(size_t ALength) const { return !FOverrun && FDelivered == ALength; }

  bool is_readable() const override {
    // Bytes already buffered count as readable without asking the socket.
    return FPos < FConnection.Buffer.size() || (Poll(FConnection.Socket, POLLIN, 0ms) & POLLIN);
  }
  // False too when the peer has gone: a long stream ends with it.
  bool is_writable() const override {
    const short events = Poll(FConnection.Socket, POLLOUT | POLLRDHUP, FTimeout);
    // POLLRDHUP is requested so that a peer that half-closed stops the writes; a timeout also
    // gives false.
    return (events & POLLOUT) != 0 && (events & (POLLERR | POLLHUP | POLLRDHUP)) == 0;
  }

  ssize_t read(char* APtr, size_t ASize) override {
    // Hitting the limit marks an overrun and fails the read, so ReadExactly turns false and the
    // connection is not reused.
    if (FDelivered >= FLimit) {
      FOverrun = true;
      return -1;
    }
    std::string& buffer = FConnection.Buffer;
    // The buffer is cleared and FPos reset before refilling, so the destructor's erase counts only
    // the bytes used from the newest chunk.
    if (FPos == buffer.size()) {
      buffer.clear();
      FPos = 0;
      if (Poll(FConnection.Socket, POLLIN, FTimeout) == 0) return -1;
      char chunk[4096];
      const ssize_t got = ::recv(FConnection.Socket, chunk, sizeof chunk, MSG_DONTWAIT);
      // 0 at end of stream and -1 on error are passed through unchanged.
      if (got <= 0) return got;
      buffer.assign(chunk, static_cast<size_t>(got));
    }
    // Delivers no more than was asked, than the allowance left, or than is buffered.
    const size_t count = std::min({ASize, FLimit - FDelivered, buffer.size() - FPos});
    std::memcpy(APtr, buffer.data() + FPos, count);
    FPos += count;
    FDelivered += count;
    return static_cast<ssize_t>(count);
  }

  // Loops until all of ASize is sent; it fails on a poll timeout or on a send error other than
  // EAGAIN and EINTR.
  ssize_t write(const char* APtr, size_t ASize) override {
    size_t sent = 0;
    while (sent < ASize) {
      if (Poll(FConnection.Socket, POLLOUT, FTimeout) == 0) return -1;
      const ssize_t count =
          ::send(FConnection.Socket, APtr + sent, ASize - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (count < 0) return -1;
      sent += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(sent);
  }

  void get_remote_ip_and_port(std::string& AIp, int& APort) const override {
    Address(FConnection.Socket, true, AIp, APort);
  }
  void get_local_ip_and_port(std::string& AIp, int& APort) const override {
    Address(FConnection.Socket, false, AIp, APort);
  }
  socket_t socket() const override { return FConnection.Socket; }

 private:
  TConnection& FConnection;
  const size_t FLimit;
  const std::chrono::milliseconds FTimeout;
  size_t FPos = 0;
  size_t FDelivered = 0;
  bool FOverrun = false;
};

// A fixed set of threads serving connections in the order they come.
class TPool {
 public:
  // FServe is declared before FThreads, so it is set before any thread calls it.
  TPool(size_t AThreads, std::function<void(TConnectionPtr)> AServe) : FServe(std::move(AServe)) {
    for (size_t i = 0; i < AThreads; ++i) FThreads.emplace_back([this] { Run(); });
  }
  ~TPool() { Shut(); }
  TPool(const TPool&) = delete;
  TPool& operator=(const TPool&) = delete;

  // Connections are served in the order posted, and one waiting thread is woken for each.
  void Post(TConnectionPtr AConnection) {
    {
      std::lock_guard lock(FLock);
      FQueue.push_back(std::move(AConnection));
    }
    FWake.notify_one();
  }

  // Connections still queued are closed unserved.
  void Shut() {
    {
      // Clearing the queue destroys the queued connections, which closes their sockets.
      std::lock_guard lock(FLock);
      FStop = true;
      FQueue.clear();
    }
    FWake.notify_all();
    // A thread inside FServe finishes that call before the join returns; TFront::Shut shuts busy
    // sockets so those calls end soon.
    for (std::thread& thread : FThreads)
      if (thread.joinable()) thread.join();
  }

 private:
  void Run() {
    std::unique_lock lock(FLock);
    while (true) {
      // The stop flag is tested before the queue, so nothing queued is served after a stop.
      FWake.wait(lock, [&] { return FStop || !FQueue.empty(); });
      if (FStop) return;
      TConnectionPtr connection = std::move(FQueue.front());
      FQueue.pop_front();
      // The lock is released while serving, so other threads can take connections and Post is not
      // blocked.
      lock.unlock();
      FServe(std::move(connection));
      lock.lock();
    }
  }

  std::function<void(TConnectionPtr)> FServe;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TConnectionPtr> FQueue;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

}  // namespace

class THttpFrontServer::TFront {
 public:
  // The pools come after every member that Serve uses, and the receiving thread starts only in the
  // body, once all members exist.
  TFront(THttpFrontServer& AServer, const THttpLimits& ALimits, const std::string& AStreamPath,
         const httplib::Headers& AHeaders)
      : FServer(AServer),
        FLimits(ALimits),
        FStreamPath(AStreamPath),
        FWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        FWorkers(ALimits.Workers, [this](TConnectionPtr A) { Serve(std::move(A)); }),
        FStreams(ALimits.MaxStreams, [this](TConnectionPtr A) { Serve(std::move(A)); }) {
    // The default headers are formatted once, so Refuse can add them to its own answers.
    for (const auto& [name, value] : AHeaders) FHeaders += name + ": " + value + "\r\n";
    FThread = std::thread([this] { Receive(); });
  }
  ~TFront() {
    Shut();
    ::close(FWakeFd);
  }
  TFront(const TFront&) = delete;
  TFront& operator=(const TFront&) = delete;

  // Runs on the listening thread. A new connection counts as Started under the header deadline, so
  // one that connects and sends nothing gets a 408.
  void Take(int ASocket) {
    auto connection = std::make_unique<TConnection>(ASocket, FOpen);
    connection->Since = TClock::now();
    connection->Deadline = connection->Since + FLimits.HeaderDeadline;
    connection->Started = true;
    Hand(std::move(connection));
  }

  // The order matters: under the lock, set the flag and shut the busy sockets; then wake and join
  // the receiver; then shut the pools, whose joins end once their requests fail. A second call
  // returns at once.
  void Shut() {
    {
      std::lock_guard lock(FLock);
      if (FStop) return;
      FStop = true;
      // Connections waiting in the inbox are destroyed and so closed.
      FInbox.clear();
      // Requests being served end at their next read or write.
      for (const int socket : FBusy) ::shutdown(socket, SHUT_RDWR);
    }
    Wake();
    FThread.join();
    FWorkers.Shut();
    FStreams.Shut();
  }

 private:
  // To the receiving thread: a new connection, or one whose request was served.
  void Hand(TConnectionPtr AConnection) {
    {
      // After a stop the connection is dropped here, which closes it.
      std::lock_guard lock(FLock);
      if (FStop) return;
      FInbox.push_back(std::move(AConnection));
    }
    Wake();
  }

  void Wake() {
    const uint64_t one = 1;
    // Adds 1 to the eventfd counter; any nonzero count makes poll report the fd readable, so
    // several wakes fold into one.
    [[maybe_unused]] const ssize_t ignored = ::write(FWakeFd, &one, sizeof one);
  }

  // Each round takes in the inbox, applies the cap, looks at the heads, then polls the wake fd and
  // every waiting socket until the earliest deadline.
  void Receive() {
    std::vector<TConnectionPtr> waiting;
    std::vector<pollfd> fds;
    while (true) {
      {
        std::lock_guard lock(FLock);
        if (FStop) return;
        for (TConnectionPtr& connection : FInbox) waiting.push_back(std::move(connection));
        FInbox.clear();
      }
      DropBeyondCap(waiting);
      const auto now = TClock::now();
      for (TConnectionPtr& connection : waiting) {
        // A connection with no new bytes that is not overdue is skipped, so its head is not parsed
        // again for nothing.
        if (!connection->Fresh && now < connection->Deadline) continue;
        connection->Fresh = false;
        if (!Examine(connection, now)) connection.reset();
      }
      // Examine leaves an empty pointer for each connection it moved out or refused; erasing those
      // keeps waiting aligned with fds below.
      std::erase(waiting, nullptr);

      // fds[0] is the wake fd, and fds[i] belongs to waiting[i - 1].
      fds.assign(1, pollfd{FWakeFd, POLLIN, 0});
      auto next = TClock::time_point::max();
      for (const TConnectionPtr& connection : waiting) {
        fds.push_back(pollfd{connection->Socket, POLLIN, 0});
        next = std::min(next, connection->Deadline);
      }
      int timeout = -1;
      if (next != TClock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - TClock::now());
        // Capped at 60 s, and 0 once a deadline has passed, so overdue connections are looked at
        // right away.
        timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60000));
      }
      // A poll error other than EINTR ends the receiving thread.
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
      if (fds[0].revents != 0) {
        uint64_t count = 0;
        // Reading the eventfd resets its counter to 0.
        [[maybe_unused]] const ssize_t ignored = ::read(FWakeFd, &count, sizeof count);
      }
      for (size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents != 0 && !ReadSome(*waiting[i - 1])) waiting[i - 1].reset();
      std::erase(waiting, nullptr);
    }
  }

  // The connections beyond the cap go, those waiting longest first.
  void DropBeyondCap(std::vector<TConnectionPtr>& AWaiting) {
    // FOpen also counts connections being served, so waiting ones are dropped silently until the
    // total fits or none are left waiting.
    while (FOpen > FLimits.MaxConnections && !AWaiting.empty()) {
      const auto oldest = std::min_element(
          AWaiting.begin(), AWaiting.end(),
          [](const TConnectionPtr& A, const TConnectionPtr& B) { return A->Since < B->Since; });
      AWaiting.erase(oldest);
    }
  }

  // Reads what came, but no more than a whole head can be; false when the
  // peer has closed.
  bool ReadSome(TConnection& AConnection) {
    char chunk[4096];
    // Stops once the buffer passes MaxHeaderBytes; ReadHead then reports TooLarge.
    while (AConnection.Buffer.size() <= FLimits.MaxHeaderBytes) {
      const ssize_t got = ::recv(AConnection.Socket, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got == 0) return false;
      // Having nothing to read right now does not mean the peer closed; any other error drops the
      // connection.
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      // The first bytes on an idle kept-alive connection switch it to the header deadline.
      if (!AConnection.Started) {
        AConnection.Started = true;
        AConnection.Deadline = TClock::now() + FLimits.HeaderDeadline;
      }
      AConnection.Buffer.append(chunk, static_cast<size_t>(got));
      AConnection.Fresh = true;
    }
    return true;
  }

  // False when the connection left the waiting ones: handed to a worker, or
  // refused.
  bool Examine(TConnectionPtr& AConnection, TClock::time_point ANow) {
    const THead head = ReadHead(AConnection->Buffer, FLimits, FStreamPath);
    switch (head.State) {
      case THead::TState::Incomplete:
        // Incomplete but still within its deadline: keep waiting.
        if (ANow < AConnection->Deadline) return true;
        // An idle kept-alive connection just goes; a request that stalled is told.
        if (AConnection->Started) Refuse(*AConnection, 408, "the request's headers came too slowly");
        return false;
      case THead::TState::TooLarge:
        Refuse(*AConnection, 431,
               "request headers are limited to " + std::to_string(FLimits.MaxHeaderBytes) +
                   " bytes and " + std::to_string(FLimits.MaxHeaderCount) + " lines");
        return false;
      case THead::TState::Bad:
        Refuse(*AConnection, 400, "a request with an unclear length");
        return false;
      case THead::TState::Whole:
        break;
    }
    // Checked here so an oversized body is refused before any worker reads it.
    if (head.BodyLength > FLimits.MaxBody) {
      Refuse(*AConnection, 413,
             "request bodies are limited to " + std::to_string(FLimits.MaxBody) + " bytes");
      return false;
    }
    // The worker uses the stored head for the stream limit, the reuse check and the stream count.
    AConnection->Head = head;
    if (!head.Stream) {
      FWorkers.Post(std::move(AConnection));
      return false;
    }
    // Only this thread increments FOpenStreams, and Serve decrements it after each stream request
    // ends.
    if (FOpenStreams >= FLimits.MaxStreams) {
      Refuse(*AConnection, 503,
             "the viewer serves " + std::to_string(FLimits.MaxStreams) +
                 " live streams at most; close one and retry");
      return false;
    }
    ++FOpenStreams;
    FStreams.Post(std::move(AConnection));
    return false;
  }

  // A short answer sent as far as the socket takes it at once; the
  // connection closes after it.
  void Refuse(TConnection& AConnection, int AStatus, const std::string& AError) {
    const std::string body = "{\"error\":\"" + AError + "\"}";
    const std::string response = "HTTP/1.1 " + std::to_string(AStatus) + " " + Reason(AStatus) +
                                 "\r\nContent-Type: application/json; charset=utf-8\r\n"
                                 "Content-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n" + FHeaders + "\r\n" + body;
    // A single non-blocking send; a short write is not retried, and the connection closes when the
    // caller drops it.
    [[maybe_unused]] const ssize_t ignored = ::send(AConnection.Socket, response.data(),
                                                    response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Runs on a pool thread.
  void Serve(TConnectionPtr AConnection) {
    {
      std::lock_guard lock(FLock);
      // After a stop the connection is dropped unserved, which closes it.
      if (FStop) return;
      // Recorded so that Shut can shut the socket down and break a blocked read or write.
      FBusy.insert(AConnection->Socket);
    }
    bool reuse = false;
    {
      // Scoped so the stream's destructor trims Buffer before the reuse decision below reads it.
      TSocketStream stream(*AConnection, FLimits);
      bool closed = false;
      const THead& head = AConnection->Head;
      // Reuse needs the server's success, no close, no chunked body (whose end the front cannot
      // know), and an exact read; if only 10 of a 20-byte body were read, the rest would sit in
      // the socket, so the connection closes instead.
      reuse = FServer.Serve(stream, closed) && !closed && !head.Chunked &&
              stream.ReadExactly(head.Length + head.BodyLength);
    }
    // Decremented whether or not the connection is reused.
    if (AConnection->Head.Stream) --FOpenStreams;
    {
      std::lock_guard lock(FLock);
      FBusy.erase(AConnection->Socket);
    }
    if (!reuse) return;
    AConnection->Since = TClock::now();
    // Leftover bytes are the start of a pipelined request and get the header deadline; otherwise
    // the connection idles under KeepAlive.
    AConnection->Started = !AConnection->Buffer.empty();
    AConnection->Deadline = AConnection->Since + (AConnection->Started ? FLimits.HeaderDeadline
                                                                       : FLimits.KeepAlive);
    AConnection->Head = THead{};
    // Fresh makes Receive look at already buffered bytes at once, without waiting for new ones.
    AConnection->Fresh = true;
    Hand(std::move(AConnection));
  }

  THttpFrontServer& FServer;
  const THttpLimits FLimits;
  const std::string FStreamPath;
  std::string FHeaders;  // as header lines
  const int FWakeFd;
  std::atomic<size_t> FOpen{0};
  std::atomic<size_t> FOpenStreams{0};

  std::mutex FLock;
  bool FStop = false;
  std::vector<TConnectionPtr> FInbox;
  std::set<int> FBusy;

  TPool FWorkers;
  TPool FStreams;
  std::thread FThread;
};

// Building FFront starts its receiving thread before the httplib settings below are applied.
THttpFrontServer::THttpFrontServer(const THttpLimits& ALimits, const std::string& AStreamPath,
                                   const httplib::Headers& AHeaders)
    : FFront(std::make_unique<TFront>(*this, ALimits, AStreamPath, AHeaders)) {
  new_task_queue = [] { return new TInlineQueue; };
  set_default_headers(AHeaders);
  // httplib's own body limit, set to match the front's.
  set_payload_max_length(ALimits.MaxBody);
  // Rounded up to whole seconds: 1500 ms gives 2.
  set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(ALimits.KeepAlive).count());
}

// Stops the front and joins its threads while the server they call into still exists.
THttpFrontServer::~THttpFrontServer() { Shut(); }

bool THttpFrontServer::Bind(const std::string& AHost, int APort) {
  if (!bind_to_port(AHost, APort)) return false;
  // A second listen() on a listening socket only changes its backlog.
  ::listen(svr_sock_, 128);
  return true;
}

void THttpFrontServer::Shut() { FFront->Shut(); }

// Returns at once; the TConnection now owns the socket and closes it.
bool THttpFrontServer::process_and_close_socket(socket_t ASocket) {
  FFront->Take(ASocket);
  return true;
}

// The workers' entry into httplib for one request on the stream; AClosed reports whether the
// connection must close afterwards.
bool THttpFrontServer::Serve(httplib::Stream& AStream, bool& AClosed) {
  return process_request(AStream, false, AClosed, nullptr);
}

}  // namespace wisp::broker
