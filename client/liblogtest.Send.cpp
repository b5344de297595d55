// Message sending: every send form of the log client, the level mappings,
// the log text of variants, counting and the host notifications.

#include <string>

#include "client/liblogtest.Watch.h"
#include "client/liblogtest.h"
#include "rtl/Convert.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "rtl/UIServices.h"
#include "cloudlogging/x.CloudLogging.h"

namespace wisp {

namespace {

// Member visibilities of an object dump.
constexpr int kVisibilityPrivate = 0;
// Passed as the lowest member visibility of an object dump: Send with an object uses this, SendBig
// uses kVisibilityPrivate.
constexpr int kVisibilityPublished = 3;
// Nesting depth passed to every object dump.
constexpr int kDumpNesting = 5;

// The list separator of the en-US conventions.
const std::string& ListSeparator() {
  // Built once from the invariant separator character and reused by every join.
  static const std::string sep(1, rtl::TFormatSettings::Invariant().ListSeparator);
  return sep;
}

std::string JoinElements(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes only between items: three items get two, and an empty list gives an empty
    // string.
    if (i) out += ListSeparator();
    out += items[i];
  }
  return out;
}

// True while this thread reports a failing host handler from gSent, so that
// a handler that fails on every call is reported once and not without end.
thread_local bool reportingSentFailure = false;

}  // namespace

// The plain text of a value; values that have none (error codes, arrays) are
// logged in their log text rather than failing the log call.
std::string PlainText(const rtl::Variant& v) {
  // VarToStr is tried first; only a type-cast failure falls back to the log text, and other
  // exceptions propagate.
  try {
    return rtl::VarToStr(v);
  } catch (const rtl::EVariantTypeCastError&) {
    return VarToLogText(v);
  }
}

// xNormal, and any value outside the four cases, goes out as FYI.
TgoLogLevel ToCloudLevel(TLevel aLevel) {
  switch (aLevel) {
    case TLevel::xError: return TgoLogLevel::Error;
    case TLevel::xWarn: return TgoLogLevel::Warning;
    case TLevel::xinfo: return TgoLogLevel::Info;
    case TLevel::xNormal: break;
  }
  return TgoLogLevel::FYI;
}

// Levels without a text here, FYI among them, give the host an empty string.
std::string CloudLevelText(TgoLogLevel aLevel) {
  switch (aLevel) {
    case TgoLogLevel::Info: return "Info";
    case TgoLogLevel::Warning: return "Warning";
    case TgoLogLevel::Error: return "Error";
    default: return std::string();
  }
}

std::string AppLevelText(TLevel aLevel) {
  switch (aLevel) {
    case TLevel::xError: return "Error";
    case TLevel::xWarn: return "Warning";
    case TLevel::xinfo: return "Info";
    case TLevel::xNormal: break;
  }
  return std::string();
}

// Empty and null are checked before the type. Date-times use the invariant short date and long
// time, followed by milliseconds.
std::string VarToLogText(const rtl::Variant& v) {
  if (v.IsEmpty()) return "#EMPTY";
  if (v.IsNull()) return "#NULL";
  if (v.VarType() == rtl::TVarType::varDate) {
    const rtl::TFormatSettings us = rtl::TFormatSettings::Invariant();
    return rtl::FormatDateTime(us.ShortDateFormat + " " + us.LongTimeFormat + ".zzz",
                               v.AsDateTime());
  }
  // The error code prints in hex, so code 16 gives Error($10).
  if (v.VarType() == rtl::TVarType::varError) return rtl::Format("Error($%x)", v.ErrorCode());
  if (v.IsArray()) {
    const int dims = v.DimCount();
    if (dims == 1) {
      std::vector<std::string> items;
      // Each element is formatted recursively, so a date or null inside an array reads as it would
      // alone. A 1-D array of three values gives their three texts inside brackets, joined by the
      // separator.
      for (int i = v.Bounds(1).LowBound; i <= v.Bounds(1).HighBound; ++i) items.push_back(VarToLogText(v.GetElement({i})));
      return "[" + JoinElements(items) + "]";
    }
    if (dims == 2) {
      std::string out = "[";
      for (int r = v.Bounds(1).LowBound; r <= v.Bounds(1).HighBound; ++r) {
        std::vector<std::string> items;
        for (int c = v.Bounds(2).LowBound; c <= v.Bounds(2).HighBound; ++c)
          items.push_back(VarToLogText(v.GetElement({r, c})));
        // Each row starts with a carriage return and has its own brackets, so a 2x2 array gives an
        // outer bracket around two bracketed rows.
        out += "\r[" + JoinElements(items) + "]";
      }
      return out + "]";
    }
    // Three or more dimensions are only counted, as in [Array Dim=3].
    return "[Array Dim=" + rtl::IntToStr(dims) + "]";
  }
  return rtl::VarToStr(v);
}

// Counts on this logger and in the process total, and also in the watch statistics once the
// watcher and its message watch exist.
void tlogtest::CountMessage() {
  fmsgcount.fetch_add(1, std::memory_order_relaxed);
  TotalMessageCount.fetch_add(1, std::memory_order_relaxed);
  if (Watcher && Watcher->msgwatch()) Watcher->msgwatch()->msg();
}

void tlogtest::SendText(const std::string& text, TLevel aLevel,
                        const std::vector<std::uint8_t>& AMessageData) {
  const TgoLogLevel level = ToCloudLevel(aLevel);
  // The text goes to the cloud logger only at or above its threshold; the count rises either way.
  if (level >= CloudLog::LogLevel())
    CloudLog::CoreSend(text, level, "", 0, {}, OwnerClass(), AMessageData);
  CountMessage();
}

void tlogtest::SendObject(const rtl::Variant& v, rtl::TObject* aobject, TgoLogLevel level,
                          int minVisibility) {
  // Without an object nothing is sent, but the call still counts.
  if (aobject)
    CloudLog::Send(PlainText(v), aobject, minVisibility, kDumpNesting, level, "", OwnerClass(),
                   {});
  CountMessage();
}

void tlogtest::Send(const rtl::Variant& v, TLevel aLevel) {
  // Allows is checked before any text is built, so a filtered message is neither formatted nor
  // counted.
  if (!Allows(ToCloudLevel(aLevel))) return;
  SendText(PlainText(v), aLevel);
}

void tlogtest::Send(const rtl::Variant& v, rtl::TObject* aobject, TLevel aLevel) {
  if (!Allows(ToCloudLevel(aLevel))) return;
  SendObject(v, aobject, ToCloudLevel(aLevel), kVisibilityPublished);
}

void tlogtest::Send(const std::string& s, const rtl::Variant& v, TLevel aLevel) {
  if (!Allows(ToCloudLevel(aLevel))) return;
  SendText(s + " = " + VarToLogText(v), aLevel);
}

void tlogtest::Send(const std::string& s, const rtl::TStrings* v) {
  if (!Allows(TgoLogLevel::Info)) return;
  // The list goes as its comma text in the data part, with data format 1, and only when the cloud
  // threshold is exactly Info. The caption carries the item count, so s "Items" with three entries
  // gives Items (3).
  if (v && CloudLog::LogLevel() == TgoLogLevel::Info) {
    const std::string comma = v->CommaText();
    CloudLog::CoreSend(s + " (" + rtl::IntToStr(v->Count()) + ")", TgoLogLevel::Info, "", 1,
                       std::vector<std::uint8_t>(comma.begin(), comma.end()), OwnerClass(), {});
  }
  CountMessage();
}

void tlogtest::SendBig(const rtl::Variant& v, rtl::TObject* aobject) {
  if (!Allows(TgoLogLevel::Info)) return;
  SendObject(v, aobject, TgoLogLevel::Info, kVisibilityPrivate);
}

void tlogtest::error(const rtl::Variant& v, TLevel aLevel) {
  if (!Allows(ToCloudLevel(aLevel))) return;
  Send(v, aLevel);
  CountMessage();
}

void tlogtest::error(const rtl::Variant& v, rtl::TObject* aobject, TLevel aLevel) {
  if (!Allows(ToCloudLevel(aLevel))) return;
  Send(v, aobject, aLevel);
  CountMessage();
}

void tlogtest::error(const std::string& s, const rtl::Variant& v, TLevel aLevel) {
  if (!Allows(ToCloudLevel(aLevel))) return;
  Send(s, v, aLevel);
  CountMessage();
}

void tlogtest::warn(const rtl::Variant& v, TLevel aLevel) { error(v, aLevel); }

void tlogtest::warn(const rtl::Variant& v, rtl::TObject* aobject, TLevel aLevel) {
  error(v, aobject, aLevel);
}

void tlogtest::warn(const std::string& s, const rtl::Variant& v, TLevel aLevel) {
  error(s, v, aLevel);
}

void tlogtest::info(const rtl::Variant& v) { error(v, xinfo); }

// vs sends at xNormal, which goes out as FYI.
void tlogtest::vs(const rtl::Variant& v) { Send(v, xNormal); }

void tlogtest::vo(rtl::TObject* aobject) {
  // The object's class name is the message text; a null object sends and counts nothing.
  if (aobject) SendBig(aobject->ClassName(), aobject);
}

void tlogtest::Log(const std::string& adesc, const rtl::Variant& aval, const std::string& acol,
                   rtl::TObject* /*aobject*/) {
  TgoLogLevel level = TgoLogLevel::Info;
  // Only red and blue, compared exactly, change the level; any other colour, including an empty
  // one, logs as Info.
  if (acol == "red") level = TgoLogLevel::Error;
  else if (acol == "blue") level = TgoLogLevel::Warning;
  if (!Allows(level)) return;
  // Each colour goes out only when the minimum level lets its level pass.
  if (flogtoserver && CloudLog::LogLevel() <= level)
    CloudLog::CoreSend(adesc + " = " + PlainText(aval), level, "", 0, {}, OwnerClass(), {});
  // The debug output passes Allows but ignores the cloud logger's threshold.
  if (Flogtodebug) rtl::DebugLog(adesc + " " + PlainText(aval));
}

void tlogtest::AppLog(const rtl::Variant& v, TLevel aLevel) {
  if (!MasterLogger) return;
  // Always goes through the master logger's onAppLog, whichever logger is called, and does nothing
  // before the master exists.
  if (tAppLogEvent handler = MasterLogger->onAppLog()) handler(v, AppLevelText(aLevel));
}

void tlogtest::gSent(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
                     std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData) {
  const std::string level = CloudLevelText(ALevel);
  // The handlers run in turn; if the first one throws, the second is not called.
  try {
    if (tLogTestSend sent = onLogSent()) sent(AMsg, level, AService, ADataFormat, AData);
    if (tLogTestSendSimples simple = onLogSentSimples()) simple(AMsg, level);
  } catch (const std::exception& e) {
    // A failure raised while this thread is already reporting one is swallowed, not reported
    // again.
    if (reportingSentFailure) return;
    reportingSentFailure = true;
    try {
      ClassLogger(this)->error("gsent", rtl::Variant(std::string(e.what())), xError);
    } catch (...) {
      // The flag is cleared before rethrowing, so a failed report does not silence later reports
      // on this thread.
      reportingSentFailure = false;
      throw;
    }
    reportingSentFailure = false;
  }
}

}  // namespace wisp
