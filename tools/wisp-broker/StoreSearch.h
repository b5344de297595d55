#pragma once

#include <string>
#include <string_view>

#include "tools/wisp-broker/Output.h"

namespace wisp::broker {

enum class TSearchResult { Found, BadTerms, StoreFailed };

// Runs a search over the log store at APath on a connection of its own and
// prints the matching records, oldest first, as the live output does;
// problems are printed on AErrors as "!! " lines. With ASummary a last line
// tells how many records matched. Used by --query and by the console's find.
TSearchResult SearchStore(const std::string& APath, std::string_view ATerms, TOutput& AOutput,
                          TOutput& AErrors, bool ASummary);

}  // namespace wisp::broker
