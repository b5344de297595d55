/*
 * Turns a received log record into console lines. The head line holds the time, the padded level,
 * the log class, the application and client number and the first line of text. Below it come the
 * rest of the text, the data shown by its format (or a command reply by its command), and the
 * caller place. Everything a peer sent passes through Printable and the shown-size limits before
 * it goes into a line, and a decoding failure becomes a note with a hex dump instead of ending the
 * record.
 */
#include "tools/wisp-broker/RecordPrinter.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "tools/wisp-broker/Commands.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/ShownData.h"
#include "tools/wisp-broker/TextDump.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

using TLines = std::vector<std::string>;

void Append(TLines& ALines, const TLines& AMore, const std::string& AIndent = "") {
  for (const std::string& line : AMore) ALines.push_back(AIndent + line);
}

// Long texts are cut at MaxShownText: the store keeps them whole.
void AppendText(TLines& ALines, std::string_view AText) {
  for (const std::string& line : SplitLines(Shortened(AText, MaxShownText)))
    ALines.push_back(Printable(line));
}

std::string Name(const std::string& AName) { return Printable(Shortened(AName, MaxShownName)); }

// Digits are grouped by threes: -1234567 gives "1234567", then commas are inserted at positions 4
// and 1, giving "-1,234,567".
std::string Thousands(long long AValue) {
  // The magnitude in unsigned arithmetic: the smallest value has no
  // positive counterpart.
  const auto bits = static_cast<unsigned long long>(AValue);
  std::string digits = std::to_string(AValue < 0 ? 0 - bits : bits);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return AValue < 0 ? "-" + digits : digits;
}

// "1 byte", "2 bytes"; words ending in a hissing sound take "es".
std::string Plural(size_t ACount, const std::string& AWord) {
  // "watch" gives "2 watches", "class" gives "3 classes", "more item" gives "4 more items"; a
  // count of 1 takes no ending.
  const bool es = AWord.ends_with("s") || AWord.ends_with("ch");
  return std::to_string(ACount) + " " + AWord + (ACount == 1 ? "" : es ? "es" : "s");
}

// The JSON of an object dump, indented; as it came (or its beginning) when
// it is no JSON or too big or deep to show.
TLines ObjectDumpLines(const std::vector<uint8_t>& AData) {
  TLines lines;
  const TShownObject shown = ShowObject(AData);
  switch (shown.Kind) {
    case TShownObject::TKind::Empty:
      lines.push_back("(no object data)");
      break;
    case TShownObject::TKind::Json:
      // Indent 2, non-ASCII kept as it is, and invalid UTF-8 replaced rather than thrown, so a
      // dump with bad strings still shows.
      AppendText(lines, shown.Json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
      break;
    // Every other kind is shown with its note, followed by the text ShowObject kept.
    default:
      lines.push_back("(" + shown.Note() + ")");
      AppendText(lines, shown.Text);
      break;
  }
  return lines;
}

TLines StringListLines(const std::vector<uint8_t>& AData) {
  TLines lines;
  const TShownList shown = ShowList(std::string_view(
      reinterpret_cast<const char*>(AData.data()), AData.size()));
  for (const std::string& item : shown.Items) lines.push_back("- " + Printable(item));
  if (shown.More > 0) lines.push_back("... " + Plural(shown.More, "more item"));
  return lines;
}

// The reply to a broker command: the head text and the lines below it.
void FormatReply(int32_t AFormat, const std::vector<uint8_t>& AData, std::string& AHead,
                 TLines& ABody) {
  // Formats outside the listed commands get the head alone; an exception from decoding in the
  // cases below leaves this function and is caught by FormatRecord.
  AHead = CommandName(AFormat) + " reply";
  switch (AFormat) {
    case LOG_COMMAND_PING:
      AHead += ": " + Name(std::string(AData.begin(), AData.end()));
      break;
    case LOG_COMMAND_CLIENT_INFO:
      AHead += ":";
      if (AData.empty()) ABody.push_back("(empty)");
      AppendText(ABody, std::string(AData.begin(), AData.end()));
      break;
    case LOG_COMMAND_CUSTOM: {
      // A reply of several lines (a class list) goes on below its first.
      const std::string text = ShowCommandText(AData);
      const size_t eol = text.find('\n');
      std::string head = text.substr(0, eol);
      // A CRLF reply loses its CR in the head: "a\r\nb" gives the head "a", and the rest, "b",
      // goes to the body.
      if (eol != std::string::npos && !head.empty() && head.back() == '\r') head.pop_back();
      AHead += ": " + Printable(head);
      if (eol != std::string::npos) AppendText(ABody, text.substr(eol + 1));
      break;
    }
    case LOG_COMMAND_LIVE_WATCHES: {
      const TgoLogLiveWatchesProtocol watches = DecodeWatches(DecodableReply(AData));
      AHead += ": " + Plural(watches.Watches.size(), "watch");
      for (const TgoLiveWatch& watch : watches.Watches)
        ABody.push_back(Name(watch.Name) + " = " + Printable(Shortened(watch.Value, MaxShownText)));
      break;
    }
    case LOG_COMMAND_MEMORY_USAGE: {
      const TgoLogMemoryUsageProtocol memory = DecodeMemoryUsage(DecodableReply(AData));
      AHead += ": " + Thousands(memory.AllocatedBytes) + " bytes in use, " +
               Plural(memory.Entries.size(), "class") + (memory.Entries.empty() ? "" : ":");
      for (const TgoLogMemoryUsageProtocol::TEntry& entry : memory.Entries) {
        // A negative instance count is clamped to 0 before the cast to size_t, which would
        // otherwise turn it into a huge number.
        ABody.push_back(Name(entry.ClassName) + " (handle " +
                        std::to_string(entry.ClassHandle) + "): " +
                        Plural(static_cast<size_t>(std::max(entry.InstanceCount, 0)),
                               "instance"));
        for (const auto& instance : entry.Instances)
          ABody.push_back("  " + Name(instance.Caption));
      }
      break;
    }
    default:
      break;
  }
}

// The data of an ordinary message, by its data format.
TLines DataLines(int32_t AFormat, const std::vector<uint8_t>& AData) {
  TLines lines;
  switch (AFormat) {
    case DATA_FORMAT_STRING_LIST:
      return StringListLines(AData);
    case DATA_FORMAT_BINARY:
      lines.push_back(Plural(AData.size(), "byte") + (AData.empty() ? "" : ":"));
      Append(lines, HexDump(AData), "  ");
      return lines;
    case DATA_FORMAT_OBJECT:
      return ObjectDumpLines(AData);
    case DATA_FORMAT_CONNECTED:
    case DATA_FORMAT_TEXT:
      // With no data, text and connect notices add nothing; any data they do carry is dumped in
      // hex like an unknown format.
      if (AData.empty()) return lines;
      [[fallthrough]];
    default:
      lines.push_back("data format " + std::to_string(AFormat) + ", " +
                      Plural(AData.size(), "byte") + ":");
      Append(lines, HexDump(AData), "  ");
      return lines;
  }
}

std::string Padded(std::string AText, size_t AWidth) {
  // Longer text is kept whole; at the width of 7 used for levels, "Warning" fits exactly and
  // shorter names line up with it.
  if (AText.size() < AWidth) AText.append(AWidth - AText.size(), ' ');
  return AText;
}

}  // namespace

std::string LevelName(int32_t ALevel) {
  switch (ALevel) {
    case 0: return "Info";
    case 1: return "FYI";
    case 2: return "Warning";
    case 3: return "Error";
    case 4: return "Enter";
    case 5: return "Exit";
    default: return "Level " + std::to_string(ALevel);
  }
}

std::string RecordLevelName(const TgoLogMessageProtocol& ARecord) {
  // The reply test comes first, so a reply format is never named Connect or by its level.
  if (IsReplyFormat(ARecord.DataFormat)) return "Reply";
  // The notice a client sends on connecting travels at level 3, but it is no error.
  if (ARecord.DataFormat == DATA_FORMAT_CONNECTED) return "Connect";
  return LevelName(static_cast<int32_t>(ARecord.Level));
}

std::optional<std::string> CallerPlace(const std::vector<uint8_t>& AMessageData) {
  // The front's caller place ("main.cpp:22 int main()"): short printable text.
  if (AMessageData.empty() || AMessageData.size() > MaxShownName) return std::nullopt;
  const std::string text(AMessageData.begin(), AMessageData.end());
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  if (Printable(text) != text) return std::nullopt;
  return text;
}

std::vector<std::string> FormatRecord(const TgoLogMessageProtocol& ARecord, int AClientNumber,
                                      double AReceived) {
  std::string time;
  // The client's timestamp is preferred; when FormatTimeOfDay refuses it, the local arrival time
  // is shown.
  if (!FormatTimeOfDay(ARecord.TimeStamp, time)) time = TimeOfDay(AReceived);
  const bool reply = IsReplyFormat(ARecord.DataFormat);

  std::string text;
  TLines body;
  try {
    if (reply) {
      FormatReply(ARecord.DataFormat, ARecord.Data, text, body);
    } else {
      TLines textLines;
      AppendText(textLines, ARecord.MessageText);
      if (!textLines.empty()) text = textLines.front();
      // The first text line went into the head; the rest opens the body, ahead of the data lines.
      // With a single line the range is empty.
      body.assign(textLines.size() > 1 ? textLines.begin() + 1 : textLines.end(),
                  textLines.end());
      Append(body, DataLines(ARecord.DataFormat, ARecord.Data));
    }
  } catch (const std::exception& e) {
    // Lines added before the exception stay in the body, and the note and a hex dump of the whole
    // data follow them.
    body.push_back(std::string("(data not readable: ") + Printable(e.what()) + ")");
    Append(body, HexDump(ARecord.Data), "  ");
  }
  if (const auto place = CallerPlace(ARecord.MessageData)) {
    body.push_back("at " + *place);
  } else if (!ARecord.MessageData.empty()) {
    body.push_back("message data, " + Plural(ARecord.MessageData.size(), "byte") + ":");
    Append(body, HexDump(ARecord.MessageData), "  ");
  }

  TLines lines;
  lines.push_back(time + " " + Padded(RecordLevelName(ARecord), 7) + " [" +
                  Name(ARecord.LogClass) + "] " +
                  (ARecord.AppName.empty() ? std::string("?") : Name(ARecord.AppName)) +
                  "#" + std::to_string(AClientNumber) + ": " + text);
  Append(lines, body);
  return lines;
}

}  // namespace wisp::broker
