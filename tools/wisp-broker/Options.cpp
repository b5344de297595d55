/*
 * Turns the arguments after the program name into a TBrokerOptions, starting from the defaults in
 * its own initialisers. One pass reads each argument and accepts both "--name value" and
 * "--name=value"; the first argument it cannot read sets Error and returns at once. After the pass
 * the viewer token is settled: command line, then token file, then environment, then a random one.
 * Then the data folder gets its default and the combinations are checked; these checks each assign
 * Error without returning, so the last one that fails is the message left. UsageText builds the
 * --help text from the same defaults and limits the parser uses.
 */
#include "tools/wisp-broker/Options.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/wisp-broker/Commands.h"
#include "tools/wisp-broker/LinkSecurity.h"
#include "tools/wisp-broker/ParseNumber.h"
#include "tools/wisp-broker/ViewerServer.h"

namespace wisp::broker {
namespace {

// ParseNumber already refuses signs, so the test only adds the refusal of zero: "0" and "-3" both
// fail, "7" gives 7, and a number too big for T fails as overflow.
template <class T>
bool ParseCount(const std::string& AText, T& AValue) {
  return ParseNumber(AText, AValue) && AValue > 0;
}

// The token from --http-token-file, or else from the environment, when the
// command line gave none: neither shows in the process list.
void TakeTokenFromElsewhere(TBrokerOptions& AResult, const std::string& ATokenFile) {
  // The file is read only when --http-token-file was given, and together with --http-token it is
  // an error whichever came first, since the file name is kept until after the argument loop.
  if (!ATokenFile.empty()) {
    if (!AResult.HttpToken.empty()) {
      AResult.Error = "give the token once: --http-token or --http-token-file";
      return;
    }
    // Binary mode keeps the bytes as they are: the whole file becomes the token, inner blanks and
    // line breaks included, and only trailing CR and LF are stripped below.
    std::ifstream in(ATokenFile, std::ios::binary);
    if (!in) {
      AResult.Error = "cannot read the token file " + ATokenFile;
      return;
    }
    std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An editor's or echo's line end is no part of it.
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    if (token.empty()) {
      AResult.Error = "the token file " + ATokenFile + " holds no token";
      return;
    }
    AResult.HttpToken = token;
  }
  // The environment is read only when neither the command line nor the file gave a token; a
  // variable set to an empty value leaves the token empty, so a random one may still be made
  // further on.
  if (AResult.HttpToken.empty()) {
    const char* fromEnvironment = std::getenv(HTTP_TOKEN_VARIABLE);
    if (fromEnvironment != nullptr) AResult.HttpToken = fromEnvironment;
  }
}

// Reads the defaults of a THttpLimits built here; the header deadline is cut to whole seconds and
// the byte limits to whole KiB by integer division.
std::string ViewerLimitsText() {
  const THttpLimits limits;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.HeaderDeadline);
  return "The viewer serves " + std::to_string(limits.MaxStreams) +
         " live streams at once (one more is answered 503),\n"
         "waits " + std::to_string(seconds.count()) + " s at most for a request's headers, takes " +
         std::to_string(limits.MaxHeaderBytes / 1024) + " KiB and " +
         std::to_string(limits.MaxHeaderCount) + " lines\n"
         "of headers and " + std::to_string(limits.MaxBody / 1024) +
         " KiB of body at most, and holds " + std::to_string(limits.MaxConnections) +
         " connections.\n";
}

}  // namespace

// Flags take no value, so any text after '=' on a flag such as --stats=no is ignored. An option
// given twice keeps its last value, and --db/--no-db and --http/--no-http override each other in
// the order they appear.
TBrokerOptions ParseOptions(const std::vector<std::string>& AArgs) {
  TBrokerOptions result;
  // "--name value" and "--name=value" alike.
  std::string name, value;
  // True when the current argument carried its value after '='; takeValue then returns that value,
  // even an empty one.
  bool inlineValue = false;
  std::string tokenFile;
  // Declared outside the loop so that takeValue can move it past the argument it consumes; the
  // loop's own ++i then goes on to the one after that.
  size_t i = 0;
  // The next argument is taken whatever it looks like, so "--db --no-db" stores a log named
  // "--no-db". An inline value may be empty ("--db="), which is why the options below check for
  // emptiness themselves.
  const auto takeValue = [&](const std::string& AExample) {
    if (inlineValue) return true;
    if (i + 1 >= AArgs.size()) {
      result.Error = name + " needs " + AExample;
      return false;
    }
    value = AArgs[++i];
    return true;
  };
  for (; i < AArgs.size(); ++i) {
    const std::string& arg = AArgs[i];
    // Only arguments starting with "--" are split, at their first '=': "--http-token=a=b" gives
    // the value "a=b", while "-e=x" stays whole and is reported as unknown.
    const size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    inlineValue = eq != std::string::npos;
    name = inlineValue ? arg.substr(0, eq) : arg;
    value = inlineValue ? arg.substr(eq + 1) : std::string();
    if (name == "--help" || name == "-h") {
      result.ShowHelp = true;
    } else if (name == "--stats") {
      result.Stats = true;
    } else if (name == "--quiet" || name == "-q") {
      result.Quiet = true;
    } else if (name == "--endpoint" || name == "-e") {
      if (!takeValue("an endpoint, e.g. tcp://*:7337")) return result;
      result.Endpoint = value;
    } else if (name == "--curve") {
      result.Curve = true;
    } else if (name == "--print-key") {
      result.PrintKey = true;
    } else if (name == "--allow-plain") {
      result.AllowPlain = true;
    } else if (name == "--data") {
      if (!takeValue("a folder")) return result;
      if (value.empty()) {
        result.Error = "--data needs a folder";
        return result;
      }
      result.DataFolder = value;
    } else if (name == "--allow") {
      if (!takeValue("a folder of client keys")) return result;
      if (value.empty()) {
        result.Error = "--allow needs a folder of client keys";
        return result;
      }
      result.AllowFolder = value;
      // --allow implies --curve, and no option turns Curve off again, whatever the order.
      result.Curve = true;
    } else if (name == "--db") {
      if (!takeValue("a file name")) return result;
      if (value.empty()) {
        result.Error = "--db needs a file name (--no-db keeps no log)";
        return result;
      }
      result.Database = value;
    } else if (name == "--no-db") {
      // Only clears the file name: a later --db sets it again, and --keep-days or --keep-mb given
      // along with --no-db are still stored.
      result.Database.clear();
    } else if (name == "--keep-days") {
      if (!takeValue("a number of days") ) return result;
      // KeepDays is an int, so a count beyond its range fails as overflow rather than wrapping.
      if (!ParseCount(value, result.KeepDays)) {
        result.Error = "--keep-days takes a number of days above 0, not '" + value + "'";
        return result;
      }
    } else if (name == "--keep-mb") {
      if (!takeValue("a number of megabytes")) return result;
      if (!ParseCount(value, result.KeepMB)) {
        result.Error = "--keep-mb takes a number of megabytes above 0, not '" + value + "'";
        return result;
      }
    } else if (name == "--http") {
      if (!takeValue("ADDRESS:PORT, e.g. 127.0.0.1:7338")) return result;
      if (!ParseHttpAddress(value, result.HttpHost, result.HttpPort, result.Error)) return result;
    } else if (name == "--no-http") {
      // Clearing the host switches the viewer off; a later --http switches it on again, and the
      // token rules below all test HttpHost.
      result.HttpHost.clear();
    } else if (name == "--http-token") {
      if (!takeValue("a token")) return result;
      if (value.empty()) {
        result.Error = "--http-token must not be empty";
        return result;
      }
      result.HttpToken = value;
    } else if (name == "--max-message-mb") {
      if (!takeValue("a number of megabytes")) return result;
      int64_t mb = 0;
      // The bound of 1 to 1024 is checked before the multiplication, which is done in int64_t:
      // --max-message-mb 16 stores 16 * MiB bytes.
      if (!ParseCount(value, mb) || mb > 1024) {
        result.Error = "--max-message-mb takes a number of megabytes from 1 to 1024, not '" +
                       value + "'";
        return result;
      }
      result.MaxMessageBytes = mb * int64_t(MiB);
    } else if (name == "--no-http-token") {
      result.NoHttpToken = true;
    } else if (name == "--http-token-file") {
      if (!takeValue("a file name")) return result;
      if (value.empty()) {
        result.Error = "--http-token-file needs a file name";
        return result;
      }
      // Only the name is kept here; the file is read after the loop, where its clash with
      // --http-token is checked.
      tokenFile = value;
    } else if (name == "--query") {
      if (!takeValue("search terms, e.g. --query 'level>=Warning'")) return result;
      result.Query = true;
      result.QueryTerms = value;
    } else {
      // Anything else, a bare value with no option before it included, ends parsing with this
      // error.
      result.Error = "unknown argument: " + arg;
      return result;
    }
  }
  // Checked before the environment is consulted, so a HTTP_TOKEN_VARIABLE left in the environment
  // does not clash with --no-http-token; it is simply never read.
  if (result.NoHttpToken && (!result.HttpToken.empty() || !tokenFile.empty())) {
    result.Error = "--no-http-token and a token exclude each other";
    return result;
  }
  if (!result.NoHttpToken) TakeTokenFromElsewhere(result, tokenFile);
  // A token error returns before the defaults and checks below, so it is the message reported.
  if (!result.Error.empty()) return result;
  // A viewer nobody gave a token gets one of its own, printed with its
  // address: the person at the console opens it, other users of the machine
  // cannot.
  if (!result.HttpHost.empty() && result.HttpToken.empty() && !result.NoHttpToken &&
      !result.Query && !result.PrintKey && !result.ShowHelp) {
    result.HttpToken = RandomSecret();
    result.HttpTokenMade = true;
  }
  // Reached only through an empty value such as "--endpoint=", since the default is not empty; the
  // checks go on and a later one may replace this message.
  if (result.Endpoint.empty()) result.Error = "the endpoint must not be empty";
  if (result.DataFolder.empty()) result.DataFolder = DefaultDataFolder();
  // The plain-link check is waived for --print-key and --query, which print and exit, as well as
  // for --curve, --allow-plain and endpoints that IsLocalEndpoint accepts.
  if (!result.Curve && !result.AllowPlain && !result.PrintKey && !result.Query &&
      !IsLocalEndpoint(result.Endpoint))
    result.Error = "the endpoint " + result.Endpoint +
                   " is open to other machines, and the link without --curve would be "
                   "unauthenticated and unencrypted: give --curve (and --allow DIR), or "
                   "--allow-plain to accept it";
  if (result.Query && result.Database.empty()) result.Error = "--query needs the log (not --no-db)";
  if (!result.HttpHost.empty() && !IsLoopbackHost(result.HttpHost) && result.HttpToken.empty())
    result.Error = "the viewer at " + result.HttpHost +
                   " would be open to the network: give --http-token TOKEN (or "
                   "--http-token-file FILE, or " + HTTP_TOKEN_VARIABLE + ")";
  return result;
}

// The first literal is wrapped in std::string so that the + chain joins strings rather than
// pointers; the defaults and limits shown come from named constants, so the text follows them when
// they change.
std::string UsageText() {
  return std::string(
             "Usage: wisp-broker [--endpoint ENDPOINT] [--curve [--allow DIR]] [--data DIR]\n"
             "                   [--allow-plain] [--db FILE | --no-db]\n"
             "                   [--keep-days N] [--keep-mb N]\n"
             "                   [--http ADDRESS:PORT | --no-http]\n"
             "                   [--http-token TOKEN | --http-token-file FILE | --no-http-token]\n"
             "                   [--max-message-mb N] [--stats] [--quiet]\n"
             "       wisp-broker [--db FILE] --query 'TERMS'\n"
             "       wisp-broker [--data DIR] --print-key\n"
             "\n"
             "A log broker for wisp clients. It binds a ZeroMQ ROUTER socket,\n"
             "prints every log record the clients send, one entry per message\n"
             "(local time, level, log class, application and client number,\n"
             "text; string lists, binary data and object dumps decoded), keeps\n"
             "them in an SQLite log, and sends the commands typed on standard\n"
             "input to a client.\n"
             "\n"
             "Options:\n"
             "  -e, --endpoint ENDPOINT  endpoint to bind (default ") +
         DEFAULT_ENDPOINT +
         ")\n"
         "      --curve              encrypt the link (CurveZMQ); clients need the broker's\n"
         "                           public key (--print-key) as wisp/broker.key beside\n"
         "                           them or in WISP_BROKER_KEY\n"
         "      --allow DIR          admit only the clients whose public key has a file\n"
         "                           in DIR (their wisp/client.cert); implies --curve;\n"
         "                           SIGHUP reads DIR again\n"
         "      --data DIR           where the broker's certificate is kept (broker.cert,\n"
         "                           made on first start; default the current folder,\n"
         "                           /var/lib/wisp when installed)\n"
         "      --print-key          print the broker's public key and exit\n"
         "      --allow-plain        accept an endpoint other machines reach without\n"
         "                           --curve (anyone there may log and be commanded)\n"
         "      --db FILE            the log database (default " + DEFAULT_DB_FILE + ")\n"
         "      --no-db              keep no log\n"
         "      --keep-days N        drop records older than N days\n"
         "      --keep-mb N          drop the oldest records beyond N megabytes\n"
         "      --query 'TERMS'      print the stored records that match and exit\n"
         "      --http ADDRESS:PORT  serve the web viewer there (default " + DEFAULT_HTTP_ADDRESS + ")\n"
         "      --no-http            no web viewer\n"
         "      --http-token TOKEN   every viewer request must carry TOKEN (needed for an\n"
         "                           address other than loopback); the page opened with\n"
         "                           ?token=TOKEN gets a session cookie instead\n"
         "      --http-token-file FILE  the token is what FILE holds (a line end after it\n"
         "                           aside); or give it in the environment as\n"
         "                           " + HTTP_TOKEN_VARIABLE + ": either way it does not show in the\n"
         "                           process list. Without any, the broker makes a random\n"
         "                           token and prints the viewer's address with it\n"
         "      --no-http-token      no token: anyone on this machine may use the viewer\n"
         "                           (for a single-user machine; loopback only)\n"
         "      --max-message-mb N   largest message a client may send, all its frames\n"
         "                           together (default " + std::to_string(DefaultMaxMessageBytes / int64_t(MiB)) + "); a larger one is\n"
         "                           dropped, a larger frame costs the sender its connection\n"
         "      --stats              print a line a second: messages and bytes\n"
         "                           received, in all and per client\n"
         "  -q, --quiet              do not print the log records (new clients and\n"
         "                           replies to commands still are)\n"
         "  -h, --help               show this text and exit\n"
         "\n"
         "Limits, whatever a peer sends: a message of at most --max-message-mb; an\n"
         "object dump is shown up to " + std::to_string(MaxShownObject / MiB) + " MiB decompressed and " + std::to_string(MaxShownDepth) + " levels deep, a\n"
         "text up to " + std::to_string(MaxShownText / KiB) + " KiB, a string list up to " + std::to_string(MaxShownItems) + " items (past that an\n"
         "excerpt with a note); the table keeps " + std::to_string(MaxClients) + " clients; the viewer keeps\n"
         + std::to_string(MaxViewerRecentBytes / MiB) + " MiB of recent records, the store's queue " + std::to_string(MaxStoreWaitingBytes / MiB) + " MiB. The log keeps\n"
         "every record whole.\n"
         "\n" +
         ViewerLimitsText() + "\n" + CommandHelpText() +
         "\n"
         "Stop the broker with Ctrl-C, or with 'exit'.\n";
}

}  // namespace wisp::broker
