/*
 * Builds the JSON the viewer page reads, using ordered_json so keys stay in the order they are
 * set. RecordJson describes one received record. An undecodable one gets its receive time, error
 * and raw bytes in hex. A decoded one gets its header fields, its text and a data part that
 * AddData chooses by format: a parsed reply for broker commands, a list, an object, or hex. Texts
 * and names are cut to the sizes in Limits.h, with counts of what was left out. ClientJson
 * describes a client, and JsonText turns a value into one compact line.
 */
#include "tools/wisp-broker/ViewerJson.h"

#include <algorithm>

#include "tools/wisp-broker/ClassCommands.h"
#include "tools/wisp-broker/Commands.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/ShownData.h"
#include "tools/wisp-broker/RecordPrinter.h"
#include "tools/wisp-broker/TextDump.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

using TJson = nlohmann::ordered_json;

std::string_view Text(const std::vector<uint8_t>& ABytes) {
  // A view over the bytes without copying, valid only while ABytes lives.
  return std::string_view(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
}

// At most MaxShownText of a text; the store keeps it whole.
std::string Shown(std::string_view AText) { return Shortened(AText, MaxShownText); }
std::string Name(std::string_view AText) { return Shortened(AText, MaxShownName); }

// Binary data as hex under AKey, at most MaxShownHex bytes of it; AKey +
// "Omitted" counts the bytes left out.
void AddHex(TJson& AJson, const std::string& AKey, const std::vector<uint8_t>& ABytes) {
  // Example: for data 10 bytes longer than MaxShownHex under "hex", the digits cover MaxShownHex
  // bytes and "hexOmitted" is 10.
  const size_t shown = std::min(ABytes.size(), MaxShownHex);
  AJson[AKey] = HexString(Text(ABytes).substr(0, shown));
  if (shown < ABytes.size()) AJson[AKey + "Omitted"] = ABytes.size() - shown;
}

// A reply that lists a client's classes gets them as data as well:
// "classes": {"complete", "default", "list": [{"name", "on", "level", "count"}]}.
void AddClasses(TJson& AReply, std::string_view AText) {
  const auto parsed = ParseClassReply(AText);
  // A reply that is no class listing keeps only its text.
  if (!parsed) return;
  TJson list = TJson::array();
  for (const TClassRow& row : parsed->Rows)
    list.push_back({{"name", Name(row.Name)}, {"on", row.On}, {"level", row.Level}, {"count", row.Count}});
  TJson classes{{"complete", parsed->Complete}, {"list", list}};
  // "default" appears only in a complete listing.
  if (parsed->Complete) classes["default"] = parsed->DefaultLevel;
  AReply["classes"] = classes;
}

TJson Reply(int32_t AFormat, const std::vector<uint8_t>& AData) {
  // Formats without a case below carry only "kind".
  TJson reply{{"kind", CommandName(AFormat)}};
  switch (AFormat) {
    case LOG_COMMAND_PING:
    case LOG_COMMAND_CLIENT_INFO:
      reply["text"] = Shown(Text(AData));
      break;
    case LOG_COMMAND_CUSTOM:
      reply["text"] = ShowCommandText(AData);
      // The classes are parsed from the text as shown, after ShowCommandText, not from the raw
      // bytes.
      AddClasses(reply, reply["text"].get_ref<const std::string&>());
      break;
    case LOG_COMMAND_LIVE_WATCHES: {
      TJson watches = TJson::array();
      for (const TgoLiveWatch& w : DecodeWatches(DecodableReply(AData)).Watches)
        watches.push_back({{"name", Name(w.Name)},
                           {"value", Shown(w.Value)},
                           {"align", static_cast<int>(w.ValueAlign)}});
      reply["watches"] = watches;
      break;
    }
    case LOG_COMMAND_MEMORY_USAGE: {
      // An exception thrown while decoding reaches AddData's catch, which records it with the raw
      // data in hex.
      const TgoLogMemoryUsageProtocol memory = DecodeMemoryUsage(DecodableReply(AData));
      TJson entries = TJson::array();
      for (const auto& e : memory.Entries) {
        TJson instances = TJson::array();
        for (const auto& i : e.Instances) instances.push_back(Name(i.Caption));
        entries.push_back({{"class", Name(e.ClassName)},
                           {"handle", e.ClassHandle},
                           {"count", e.InstanceCount},
                           {"instances", instances}});
      }
      reply["allocated"] = memory.AllocatedBytes;
      reply["entries"] = entries;
      break;
    }
    default:
      break;
  }
  return reply;
}

void AddData(TJson& AJson, const TgoLogMessageProtocol& ARecord) {
  const auto& data = ARecord.Data;
  try {
    // "reply" is assigned only once Reply has returned, so a failure leaves no partial reply
    // behind.
    if (IsReplyFormat(ARecord.DataFormat)) {
      AJson["reply"] = Reply(ARecord.DataFormat, data);
      return;
    }
    switch (ARecord.DataFormat) {
      case DATA_FORMAT_STRING_LIST: {
        TShownList list = ShowList(Text(data));
        AJson["list"] = std::move(list.Items);
        if (list.More > 0) AJson["listOmitted"] = list.More;
        return;
      }
      case DATA_FORMAT_OBJECT: {
        TShownObject object = ShowObject(data);
        if (object.Kind == TShownObject::TKind::Json) {
          AJson["object"] = std::move(object.Json);
        } else {
          AJson["objectText"] = std::move(object.Text);
          if (object.Kind != TShownObject::TKind::Empty) AJson["objectNote"] = object.Note();
        }
        return;
      }
      default:
        // Empty data of other formats adds no key.
        if (!data.empty()) AddHex(AJson, "hex", data);
        return;
    }
  } catch (const std::exception& e) {
    AJson["dataError"] = e.what();
    // After an error the data still appears as hex, so the page shows what could not be read.
    AddHex(AJson, "hex", data);
  }
}

}  // namespace

TJson RecordJson(const TReceivedRecord& ARecord, int64_t AId) {
  TJson json{{"id", AId}};
  // Run 0 means not yet stored, so the key is left out.
  if (ARecord.Run != 0) json["run"] = ARecord.Run;  // known once stored
  json["client"] = ARecord.Client;
  json["received"] = ARecord.Received;
  json["service"] = Name(ARecord.Service);
  if (!ARecord.Decoded) {
    // An undecodable record has no timestamp of its own, so its receive time is shown.
    json["time"] = TimeOfDay(ARecord.Received);
    json["levelName"] = "Undecodable";
    json["error"] = Shown(ARecord.Error);
    AddHex(json, "raw", ARecord.Raw);
    return json;
  }
  const TgoLogMessageProtocol& r = ARecord.Record;
  std::string time;
  // A timestamp that is zero, non-finite or out of range falls back to the receive time, while
  // "stamp" still carries the raw value.
  if (!FormatTimeOfDay(r.TimeStamp, time)) time = TimeOfDay(ARecord.Received);
  const auto level = static_cast<int32_t>(r.Level);
  json["time"] = time;
  json["stamp"] = r.TimeStamp;
  json["level"] = level;
  json["levelName"] = RecordLevelName(r);
  json["class"] = Name(r.LogClass);
  json["app"] = Name(r.AppName);
  json["pid"] = r.ProcessId;
  json["thread"] = r.ThreadId;
  json["clientId"] = r.ClientID;
  json["format"] = r.DataFormat;
  json["text"] = Shown(r.MessageText);
  // "textBytes" appears only when Shown cut the text, since both use MaxShownText.
  if (r.MessageText.size() > MaxShownText) json["textBytes"] = r.MessageText.size();
  AddData(json, r);
  // A caller place found in the message data replaces its hex; otherwise non-empty message data is
  // shown as hex.
  if (const auto place = CallerPlace(r.MessageData)) {
    json["place"] = *place;
  } else if (!r.MessageData.empty()) {
    AddHex(json, "messageData", r.MessageData);
  }
  return json;
}

TJson ClientJson(const TClientEntry& AClient, double ANow,
                 const std::optional<std::string>& AInfo) {
  // Clients send no heartbeat: "active" means a message within ten seconds.
  const double idleDays = 10.0 / 86400.0;
  TJson json{{"number", AClient.Number},
             {"app", Name(AClient.AppName)},
             {"pid", AClient.ProcessId},
             {"service", Name(AClient.Service)},
             {"messages", AClient.Messages},
             {"firstSeen", TimeOfDay(AClient.FirstSeen)},
             {"lastSeen", TimeOfDay(AClient.LastSeen)},
             {"state", ANow - AClient.LastSeen < idleDays ? "active" : "idle"}};
  // "info" is always present: null when the client sent none.
  json["info"] = AInfo ? TJson(Shown(*AInfo)) : TJson(nullptr);
  return json;
}

std::string JsonText(const TJson& AValue) {
  // Indent -1 gives a single line, and ensure_ascii false keeps UTF-8 as it is. The replace
  // handler puts U+FFFD in place of invalid UTF-8 instead of throwing.
  return AValue.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace wisp::broker
