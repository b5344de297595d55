#include "tools/wisp-broker/ViewerJson.h"

#include "tools/wisp-broker/Commands.h"
#include "tools/wisp-broker/RecordPrinter.h"
#include "tools/wisp-broker/TextDump.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

using TJson = nlohmann::ordered_json;

std::string Text(const std::vector<uint8_t>& ABytes) {
  return std::string(ABytes.begin(), ABytes.end());
}

std::string Hex(const std::vector<uint8_t>& ABytes) { return HexString(Text(ABytes)); }

TJson Reply(int32_t AFormat, const std::vector<uint8_t>& AData) {
  TJson reply{{"kind", CommandName(AFormat)}};
  switch (AFormat) {
    case LOG_COMMAND_PING:
    case LOG_COMMAND_CLIENT_INFO:
      reply["text"] = Text(AData);
      break;
    case LOG_COMMAND_CUSTOM:
      reply["text"] = DecompressText(AData);
      break;
    case LOG_COMMAND_LIVE_WATCHES: {
      TJson watches = TJson::array();
      for (const TgoLiveWatch& w : DecodeWatches(AData).Watches)
        watches.push_back({{"name", w.Name},
                           {"value", w.Value},
                           {"align", static_cast<int>(w.ValueAlign)}});
      reply["watches"] = watches;
      break;
    }
    case LOG_COMMAND_MEMORY_USAGE: {
      const TgoLogMemoryUsageProtocol memory = DecodeMemoryUsage(AData);
      TJson entries = TJson::array();
      for (const auto& e : memory.Entries) {
        TJson instances = TJson::array();
        for (const auto& i : e.Instances) instances.push_back(i.Caption);
        entries.push_back({{"class", e.ClassName},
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
    if (IsReplyFormat(ARecord.DataFormat)) {
      AJson["reply"] = Reply(ARecord.DataFormat, data);
      return;
    }
    switch (ARecord.DataFormat) {
      case DATA_FORMAT_STRING_LIST:
        AJson["list"] = SplitCommaText(Text(data));
        return;
      case DATA_FORMAT_OBJECT: {
        const std::string json = data.empty() ? std::string() : DecompressText(data);
        auto object = TJson::parse(json, nullptr, false);
        if (object.is_discarded()) {
          AJson["objectText"] = json;
        } else {
          AJson["object"] = std::move(object);
        }
        return;
      }
      default:
        if (!data.empty()) AJson["hex"] = Hex(data);
        return;
    }
  } catch (const std::exception& e) {
    AJson["dataError"] = e.what();
    AJson["hex"] = Hex(data);
  }
}

}  // namespace

TJson RecordJson(const TReceivedRecord& ARecord, int64_t AId) {
  TJson json{{"id", AId}};
  if (ARecord.Run != 0) json["run"] = ARecord.Run;  // known once stored
  json["client"] = ARecord.Client;
  json["received"] = ARecord.Received;
  json["service"] = ARecord.Service;
  if (!ARecord.Decoded) {
    json["time"] = TimeOfDay(ARecord.Received);
    json["levelName"] = "Undecodable";
    json["error"] = ARecord.Error;
    json["raw"] = Hex(ARecord.Raw);
    return json;
  }
  const TgoLogMessageProtocol& r = ARecord.Record;
  std::string time;
  if (!FormatTimeOfDay(r.TimeStamp, time)) time = TimeOfDay(ARecord.Received);
  const auto level = static_cast<int32_t>(r.Level);
  json["time"] = time;
  json["stamp"] = r.TimeStamp;
  json["level"] = level;
  json["levelName"] = IsReplyFormat(r.DataFormat) ? std::string("Reply") : LevelName(level);
  json["class"] = r.LogClass;
  json["app"] = r.AppName;
  json["pid"] = r.ProcessId;
  json["thread"] = r.ThreadId;
  json["clientId"] = r.ClientID;
  json["format"] = r.DataFormat;
  json["text"] = r.MessageText;
  AddData(json, r);
  if (!r.MessageData.empty()) json["messageData"] = Hex(r.MessageData);
  return json;
}

TJson ClientJson(const TClientEntry& AClient, double ANow,
                 const std::optional<std::string>& AInfo) {
  // Clients send no heartbeat: "active" means a message within ten seconds.
  const double idleDays = 10.0 / 86400.0;
  TJson json{{"number", AClient.Number},
             {"app", AClient.AppName},
             {"pid", AClient.ProcessId},
             {"service", AClient.Service},
             {"messages", AClient.Messages},
             {"firstSeen", TimeOfDay(AClient.FirstSeen)},
             {"lastSeen", TimeOfDay(AClient.LastSeen)},
             {"state", ANow - AClient.LastSeen < idleDays ? "active" : "idle"}};
  json["info"] = AInfo ? TJson(*AInfo) : TJson(nullptr);
  return json;
}

std::string JsonText(const TJson& AValue) {
  return AValue.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace wisp::broker
