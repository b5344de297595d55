#pragma once

#include <cstddef>
#include <cstdint>

// What any one peer can make the broker hold or render. Every input from the
// network is bounded by one of these before it is kept, parsed or printed;
// whatever goes past a bound is dropped and counted, or shown as an excerpt
// with a note. The store always keeps a record as it came.
namespace wisp::broker {

inline constexpr size_t KiB = 1024;
inline constexpr size_t MiB = 1024 * KiB;

// One message, all its frames together, checked frame by frame as it arrives
// (before the checksum); --max-message-mb sets it. A frame alone may not
// exceed it either.
inline constexpr int64_t DefaultMaxMessageBytes = 64 * int64_t(MiB);

// Rendering, for the console, the viewer, searches and exports alike.
inline constexpr int MaxShownDepth = 256;             // nesting of an object dump
inline constexpr size_t MaxShownObject = 4 * MiB;     // an object dump, decompressed
inline constexpr size_t MaxShownText = 256 * KiB;     // one text: message, reply, raw JSON
inline constexpr size_t MaxShownItems = 10000;        // items of one string list
inline constexpr size_t MaxShownName = 256;           // application, class, service names
inline constexpr size_t MaxShownHex = 64 * KiB;       // binary data given as hex
inline constexpr size_t MaxDecodedReply = 1 * MiB;    // watches and memory replies decoded
inline constexpr size_t ExcerptBytes = 4 * KiB;       // of data that cannot be shown whole

// What the broker keeps in memory, in bytes as received.
inline constexpr size_t MaxViewerRecentBytes = 64 * MiB;   // the viewer's recent list (JSON)
inline constexpr size_t MaxViewerPendingBytes = 64 * MiB;  // waiting to become JSON
inline constexpr size_t MaxViewerAnswerBytes = 8 * MiB;    // one /api/recent answer or event
inline constexpr size_t MaxStoreWaitingBytes = 256 * MiB;  // waiting for the log store
inline constexpr size_t MaxClientInfoBytes = 64 * KiB;     // a client's information text kept

// The client table: past this many entries the one seen longest ago goes;
// an entry whose connection ended is forgotten after ClientEndedExpiry.
inline constexpr size_t MaxClients = 1024;
inline constexpr double ClientEndedExpiryDays = 1.0 / 24;  // an hour

}  // namespace wisp::broker
