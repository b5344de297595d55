#include "tools/wisp-broker/ViewerServer.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/Commands.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/HttpFront.h"
#include "tools/wisp-broker/LogStore.h"
#include "tools/wisp-broker/ParseNumber.h"
#include "tools/wisp-broker/ViewerFiles.h"
#include "tools/wisp-broker/ViewerJson.h"

namespace wisp::broker {
namespace {

using TJson = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr size_t DEFAULT_HISTORY = 1000;
constexpr size_t STREAM_BATCH = 20000;
constexpr int64_t MAX_RECENT = STREAM_BATCH * 5;
// Record numbers beyond what the page's numbers can hold mean nothing.
constexpr int64_t MAX_RECORD_NUMBER = int64_t{1} << 53;
constexpr int64_t MAX_COMMAND_WAIT_MS = 60000;
// Each waiting command holds a worker; the others stay for everything else.
constexpr int MAX_WAITING_COMMANDS = 4;
// Sessions opened with the token; beyond this the oldest ends.
constexpr size_t MAX_SESSIONS = 64;
constexpr const char* SESSION_COOKIE = "wisp_session";

// On every response: the page is never framed, never given another base or a
// form target, never sends its address (which may hold the token) on.
httplib::Headers SecurityHeaders() {
  return {{"Content-Security-Policy",
           "default-src 'self'; style-src 'self'; img-src 'self' data:; "
           "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
          {"Referrer-Policy", "no-referrer"},
          {"X-Content-Type-Options", "nosniff"}};
}

void Reply(httplib::Response& ARes, int AStatus, const TJson& ABody) {
  ARes.status = AStatus;
  ARes.set_content(JsonText(ABody), "application/json; charset=utf-8");
}

void Fail(httplib::Response& ARes, int AStatus, const std::string& AError) {
  Reply(ARes, AStatus, TJson{{"error", AError}});
}

template <class TTexts>
std::string JoinArray(const TTexts& AItems) {
  std::string text = "[";
  for (const std::string& item : AItems) {
    if (text.size() > 1) text += ',';
    text += item;
  }
  return text + "]";
}

// Compares in time independent of where the texts differ.
bool SameSecret(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < A.size(); ++i) diff |= static_cast<unsigned char>(A[i] ^ B[i]);
  return diff == 0;
}

std::string CookieValue(const std::string& ACookies, const std::string& AName) {
  size_t pos = 0;
  while (pos < ACookies.size()) {
    while (pos < ACookies.size() && (ACookies[pos] == ' ' || ACookies[pos] == ';')) ++pos;
    const size_t end = ACookies.find(';', pos);
    const std::string pair = ACookies.substr(pos, end == std::string::npos ? end : end - pos);
    if (pair.rfind(AName + "=", 0) == 0) return pair.substr(AName.size() + 1);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return {};
}

// A parameter's number brought into [AMin, AMax] before anything counts
// with it (digits beyond the range give its end); nothing when it is no number.
std::optional<int64_t> NumberParam(const httplib::Request& AReq, const char* AName,
                                   int64_t ADefault, int64_t AMin, int64_t AMax) {
  if (!AReq.has_param(AName)) return std::clamp(ADefault, AMin, AMax);
  const std::string text = AReq.get_param_value(AName);
  int64_t value = 0;
  if (!ParseNumber(text, value)) {
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char C) {
      return C >= '0' && C <= '9';
    });
    if (!digits) return std::nullopt;
    value = AMax;
  }
  return std::clamp(value, AMin, AMax);
}

// The request's address without its token parameter.
std::string WithoutToken(const std::string& ATarget) {
  const size_t mark = ATarget.find('?');
  std::string kept;
  if (mark != std::string::npos) {
    size_t pos = mark + 1;
    while (pos <= ATarget.size()) {
      const size_t end = std::min(ATarget.find('&', pos), ATarget.size());
      const std::string pair = ATarget.substr(pos, end - pos);
      if (!pair.empty() && pair != "token" && pair.rfind("token=", 0) != 0)
        kept += (kept.empty() ? "?" : "&") + pair;
      pos = end + 1;
    }
  }
  return ATarget.substr(0, mark) + kept;
}

// Cookies handed out for the token: random, never the token itself.
class TSessions {
 public:
  std::string Open() {
    std::string id = RandomSecret();
    std::lock_guard lock(FLock);
    FIds.push_back(id);
    if (FIds.size() > MAX_SESSIONS) FIds.pop_front();
    return id;
  }

  bool Holds(const std::string& AId) const {
    std::lock_guard lock(FLock);
    bool found = false;
    for (const std::string& id : FIds) found |= SameSecret(AId, id);
    return found;
  }

 private:
  mutable std::mutex FLock;
  std::deque<std::string> FIds;
};

// Browsers tell where a request comes from (Sec-Fetch-Site). A page of
// another origin could otherwise hold the live streams or spend the
// viewer's work from afar; it may only link to the page.
bool FromAnotherOrigin(const httplib::Request& AReq) {
  const std::string site = AReq.get_header_value("Sec-Fetch-Site");
  if (site.empty() || site == "same-origin" || site == "none") return false;
  return !(AReq.method == "GET" && AReq.get_header_value("Sec-Fetch-Mode") == "navigate" &&
           FindViewerFile(AReq.path) != nullptr);
}

// Counts the commands waiting for their replies while it lives.
class TWaitingCommand {
 public:
  explicit TWaitingCommand(std::atomic<int>& ACount) : FCount(ACount) { ++FCount; }
  ~TWaitingCommand() { --FCount; }
  TWaitingCommand(const TWaitingCommand&) = delete;
  TWaitingCommand& operator=(const TWaitingCommand&) = delete;
  bool Allowed() const { return FCount <= MAX_WAITING_COMMANDS; }

 private:
  std::atomic<int>& FCount;
};

}  // namespace

bool ParseHttpAddress(const std::string& AText, std::string& AHost, int& APort,
                      std::string& AError) {
  const size_t colon = AText.rfind(':');
  if (colon == std::string::npos || colon == 0 || !ParseNumber(AText.substr(colon + 1), APort) ||
      APort <= 0 || APort > 65535) {
    AError = "--http takes ADDRESS:PORT, e.g. 127.0.0.1:7338, not '" + AText + "'";
    return false;
  }
  AHost = AText.substr(0, colon);
  if (AHost.size() >= 2 && AHost.front() == '[' && AHost.back() == ']')
    AHost = AHost.substr(1, AHost.size() - 2);
  return true;
}

std::string RandomSecret() {
  unsigned char bytes[32];
  for (size_t got = 0; got < sizeof bytes;) {
    const ssize_t count = getrandom(bytes + got, sizeof bytes - got, 0);
    if (count > 0) got += static_cast<size_t>(count);
    else if (errno != EINTR) throw std::runtime_error("no random bytes for a secret");
  }
  static const char* const digits = "0123456789abcdef";
  std::string secret;
  for (const unsigned char b : bytes) {
    secret += digits[b >> 4];
    secret += digits[b & 15];
  }
  return secret;
}

bool IsLoopbackHost(const std::string& AHost) {
  // Address literals only: "127.0.0.1.example.com" is a name like any other.
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, AHost.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, AHost.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return AHost == "localhost";
}

class TViewerServer::TImpl {
 public:
  TImpl(const TViewerSettings& ASettings, TViewerHub& AHub, const TClientTable& AClients,
        ICommandSender& ASender)
      : FSettings(ASettings),
        FHub(AHub),
        FClients(AClients),
        FSender(ASender),
        FServer(ASettings.Limits, "/api/events", SecurityHeaders()) {
    // Not the library's default SO_REUSEPORT: with it a second broker would
    // share this port silently and get half of the page's requests.
    FServer.set_socket_options([](socket_t ASocket) {
      const int yes = 1;
      setsockopt(ASocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    FServer.set_pre_routing_handler([this](const httplib::Request& AReq,
                                           httplib::Response& ARes) {
      return Admit(AReq, ARes) ? httplib::Server::HandlerResponse::Unhandled
                               : httplib::Server::HandlerResponse::Handled;
    });
    FServer.Get("/api/recent", [this](const auto& AReq, auto& ARes) { Recent(AReq, ARes); });
    FServer.Get("/api/events", [this](const auto& AReq, auto& ARes) { Events(AReq, ARes); });
    FServer.Get("/api/messages", [this](const auto& AReq, auto& ARes) { Messages(AReq, ARes); });
    FServer.Get("/api/clients", [this](const auto& AReq, auto& ARes) { Clients(AReq, ARes); });
    FServer.Post(R"(/api/clients/(\d+)/command)",
                 [this](const auto& AReq, auto& ARes) { Command(AReq, ARes); });
    FServer.Get(R"(/[a-z.]*)", [this](const auto& AReq, auto& ARes) { File(AReq, ARes); });
  }

  bool Start(std::string& AError) {
    if (!FServer.Bind(FSettings.Host, FSettings.Port)) {
      AError = "cannot serve the viewer at " + FSettings.Host + ":" +
               std::to_string(FSettings.Port);
      return false;
    }
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    return true;
  }

  void Stop() {
    if (!FThread.joinable()) return;
    // The live streams wait on the hub: end their waits, then the server.
    FHub.Stop();
    FServer.stop();
    FThread.join();
    FServer.Shut();
  }

  std::string Url() const {
    const bool v6 = FSettings.Host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + FSettings.Host + "]" : FSettings.Host) + ":" +
           std::to_string(FSettings.Port) + "/";
  }

 private:
  // The token when one is set; otherwise only requests addressed to the
  // loopback name, so that a web site cannot reach the viewer through a
  // name of its own that resolves to 127.0.0.1.
  bool Admit(const httplib::Request& AReq, httplib::Response& ARes) {
    if (FromAnotherOrigin(AReq)) {
      Fail(ARes, 403, "the viewer answers only its own page");
      return false;
    }
    if (!FSettings.Token.empty()) return AdmitWithToken(AReq, ARes);
    std::string host = AReq.get_header_value("Host");
    if (!host.empty() && host.front() == '[') {
      host = host.substr(1, host.find(']') - 1);
    } else {
      host = host.substr(0, host.find(':'));
    }
    if (!IsLoopbackHost(host)) {
      Fail(ARes, 403, "the viewer answers only to its loopback address");
      return false;
    }
    return true;
  }

  // Tools give the token in the header X-Wisp-Token (or the parameter token);
  // the page opened with ?token= gets a session cookie instead and is sent
  // on to its address without the token, which so stays out of the history.
  bool AdmitWithToken(const httplib::Request& AReq, httplib::Response& ARes) {
    const bool inHeader = AReq.has_header("X-Wisp-Token");
    if (inHeader || AReq.has_param("token")) {
      const std::string given =
          inHeader ? AReq.get_header_value("X-Wisp-Token") : AReq.get_param_value("token");
      if (!SameSecret(given, FSettings.Token)) {
        Fail(ARes, 401, "this viewer needs its token");
        return false;
      }
      if (inHeader || AReq.path != "/" || AReq.method != "GET") return true;
      ARes.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + FSessions.Open() +
                                        "; Path=/; HttpOnly; SameSite=Strict");
      ARes.set_redirect(WithoutToken(AReq.target), 303);
      return false;
    }
    if (FSessions.Holds(CookieValue(AReq.get_header_value("Cookie"), SESSION_COOKIE))) return true;
    Fail(ARes, 401, "this viewer needs its token");
    return false;
  }

  void File(const httplib::Request& AReq, httplib::Response& ARes) {
    const TViewerFile* file = FindViewerFile(AReq.path);
    if (file == nullptr) {
      Fail(ARes, 404, "no such page");
      return;
    }
    ARes.set_content(file->Content.data(), file->Content.size(), file->Type.data());
  }

  void Recent(const httplib::Request& AReq, httplib::Response& ARes) {
    const auto after = NumberParam(AReq, "after", 0, 0, MAX_RECORD_NUMBER);
    const auto max = NumberParam(AReq, "max", MAX_RECENT, 1, MAX_RECENT);
    if (!after || !max) {
      Fail(ARes, 400, "after and max take numbers");
      return;
    }
    int64_t last = 0;
    const auto records = FHub.After(*after, static_cast<size_t>(*max), last);
    ARes.set_content("{\"last\":" + std::to_string(last) + ",\"records\":" +
                         JoinArray(records) + "}",
                     "application/json; charset=utf-8");
  }

  void Events(const httplib::Request& AReq, httplib::Response& ARes) {
    const auto after = NumberParam(AReq, "after", FHub.Last(), 0, MAX_RECORD_NUMBER);
    if (!after) {
      Fail(ARes, 400, "after takes a number");
      return;
    }
    // A number beyond the last comes from a page that saw an earlier run of
    // the broker: it gets this run's records from the start.
    auto last = std::make_shared<int64_t>(*after > FHub.Last() ? 0 : *after);
    ARes.set_header("Cache-Control", "no-store");
    ARes.set_chunked_content_provider(
        "text/event-stream", [this, last](size_t AOffset, httplib::DataSink& ASink) {
          if (AOffset == 0) {
            // Something at once, so that the page knows it is connected.
            static const std::string open = ": open\n\n";
            return ASink.write(open.data(), open.size());
          }
          // Waits in short steps: a page that has gone frees its stream soon.
          const auto pingAt = std::chrono::steady_clock::now() + 15s;
          while (!FHub.WaitAfter(*last, 1s)) {
            if (FHub.Stopped() || !ASink.is_writable()) return false;
            if (std::chrono::steady_clock::now() >= pingAt) {
              // Keeps the connection known alive through proxies.
              static const std::string ping = ": ping\n\n";
              return ASink.write(ping.data(), ping.size());
            }
          }
          // A short pause gathers a burst into one event: the page renders
          // per event, not per record.
          std::this_thread::sleep_for(40ms);
          int64_t now = 0;
          const auto records = FHub.After(*last, STREAM_BATCH, now);
          *last = now;
          const std::string event = "id: " + std::to_string(now) +
                                    "\nevent: records\ndata: " + JoinArray(records) + "\n\n";
          return ASink.write(event.data(), event.size());
        });
  }

  void Messages(const httplib::Request& AReq, httplib::Response& ARes) {
    if (FSettings.Database.empty()) {
      Fail(ARes, 503, "the broker keeps no log (started with --no-db)");
      return;
    }
    const TQueryParse parse = ParseQuery(AReq.get_param_value("q"), rtl::Now());
    if (!parse.Error.empty()) {
      Fail(ARes, 400, parse.Error);
      return;
    }
    TLogQuery query = parse.Query;
    if (!query.Limit) query.Limit = DEFAULT_HISTORY;
    try {
      TLogStore store(FSettings.Database, TLogStore::TMode::Read);
      // Rendered as read, up to one answer's bytes: the newest are the
      // ones asked for, so the oldest are left out.
      std::deque<std::string> records;
      size_t bytes = 0;
      store.Each(query, [&](TReceivedRecord&& ARecord) {
        records.push_back(JsonText(RecordJson(ARecord, ARecord.Id)));
        bytes += records.back().size();
        while (records.size() > 1 && bytes > MaxViewerAnswerBytes) {
          bytes -= records.front().size();
          records.pop_front();
        }
        return true;
      });
      ARes.set_content(JoinArray(records), "application/json; charset=utf-8");
    } catch (const std::exception& e) {
      Fail(ARes, 503, std::string("log store: ") + e.what());
    }
  }

  void Clients(const httplib::Request&, httplib::Response& ARes) {
    TJson list = TJson::array();
    const double now = rtl::Now();
    for (const TClientEntry& c : FClients.List())
      list.push_back(ClientJson(c, now, FHub.ClientInfo(c.Number)));
    Reply(ARes, 200, list);
  }

  // Body {"command": "ping"} (a console command line: ping, info, cmd TEXT,
  // watches, mem [HANDLE...]); answers with the client's reply, or a null
  // reply when none came within "wait" ms (default 5000).
  void Command(const httplib::Request& AReq, httplib::Response& ARes) {
    // JSON only: a form posted by some other site cannot send it without asking.
    if (AReq.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      Fail(ARes, 415, "send the command as application/json");
      return;
    }
    int number = 0;
    ParseNumber(AReq.matches[1].str(), number);
    const auto client = FClients.Find(number);
    if (!client) {
      Fail(ARes, 404, "no client #" + std::to_string(number));
      return;
    }
    const auto body = TJson::parse(AReq.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("command") ||
        !body["command"].is_string()) {
      Fail(ARes, 400, "the body is {\"command\": \"ping\"} or another client command");
      return;
    }
    const TConsoleCommand command = ParseCommandLine(body["command"].get<std::string>());
    if (command.Verb == TConsoleVerb::Invalid || !IsClientCommand(command.Verb) ||
        command.Target != 0) {
      Fail(ARes, 400,
           command.Verb == TConsoleVerb::Invalid
               ? command.Error
               : "only ping, info, cmd TEXT, watches and mem go to a client");
      return;
    }
    const auto waitMs = NumberParam(AReq, "wait", 5000, 0, MAX_COMMAND_WAIT_MS);
    if (!waitMs) {
      Fail(ARes, 400, "wait takes a number of milliseconds");
      return;
    }
    const TWaitingCommand waiting(FWaitingCommands);
    if (!waiting.Allowed()) {
      Fail(ARes, 503,
           std::to_string(MAX_WAITING_COMMANDS) + " commands already wait for replies; retry");
      return;
    }
    const TCommandRequest request = BuildRequest(command);
    const auto wait = FHub.Expect(number, request.Command);
    FSender.SendCommand(*client, request);
    const auto reply = FHub.Await(wait, std::chrono::milliseconds(*waitMs));
    ARes.set_content("{\"client\":" + std::to_string(number) + ",\"command\":" +
                         JsonText(CommandName(request.Command)) +
                         ",\"sent\":true,\"reply\":" + (reply ? *reply : "null") + "}",
                     "application/json; charset=utf-8");
  }

  TViewerSettings FSettings;
  TViewerHub& FHub;
  const TClientTable& FClients;
  ICommandSender& FSender;
  TSessions FSessions;
  std::atomic<int> FWaitingCommands{0};
  THttpFrontServer FServer;
  std::thread FThread;
};

TViewerServer::TViewerServer(const TViewerSettings& ASettings, TViewerHub& AHub,
                             const TClientTable& AClients, ICommandSender& ASender)
    : FImpl(std::make_unique<TImpl>(ASettings, AHub, AClients, ASender)) {}

TViewerServer::~TViewerServer() { Stop(); }

bool TViewerServer::Start(std::string& AError) { return FImpl->Start(AError); }

void TViewerServer::Stop() { FImpl->Stop(); }

std::string TViewerServer::Url() const { return FImpl->Url(); }

}  // namespace wisp::broker
