#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/ReceivedRecord.h"

namespace wisp::broker {

// A record as the viewer and the HTTP interface give it: its fields, the
// level's name, and the data decoded by its format ("list", "hex", "object",
// "reply"); an undecodable one with "error" and its payload in "raw" (hex).
// AId is the record's number in the list it comes from.
nlohmann::ordered_json RecordJson(const TReceivedRecord& ARecord, int64_t AId);

// A client with the information text it introduced itself with (if any).
nlohmann::ordered_json ClientJson(const TClientEntry& AClient, double ANow,
                                  const std::optional<std::string>& AInfo);

// JSON text that is valid whatever bytes the network sent: invalid UTF-8
// becomes U+FFFD.
std::string JsonText(const nlohmann::ordered_json& AValue);

}  // namespace wisp::broker
