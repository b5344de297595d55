/*
 * Parses the search terms against the current time, then opens the log store for reading and
 * prints each matching record in the live output's format, counting them for the optional summary
 * line. A bad query and any exception from the store each end as a "!! " line on AErrors and a
 * result of their own.
 */
#include "tools/wisp-broker/StoreSearch.h"

#include "rtl/DateTime.h"
#include "tools/wisp-broker/LogStore.h"
#include "tools/wisp-broker/StoredPrinter.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {

TSearchResult SearchStore(const std::string& APath, std::string_view ATerms, TOutput& AOutput,
                          TOutput& AErrors, bool ASummary) {
  // Terms are checked before the store is opened, so a bad query never touches the database.
  const TQueryParse parse = ParseQuery(ATerms, rtl::Now());
  if (!parse.Error.empty()) {
    AErrors.Line("!! " + Printable(parse.Error));
    return TSearchResult::BadTerms;
  }
  try {
    TLogStore store(APath, TLogStore::TMode::Read);
    size_t found = 0;
    store.Each(parse.Query, [&](TReceivedRecord&& ARecord) {
      AOutput.Entry(FormatReceived(ARecord));
      ++found;
      return true;
    });
    // One match reads "-- 1 record found"; zero or several use "records".
    if (ASummary)
      AOutput.Line("-- " + std::to_string(found) + (found == 1 ? " record" : " records") +
                   " found");
    return TSearchResult::Found;
  } catch (const std::exception& e) {
    AErrors.Line("!! log store: " + Printable(e.what()));
    return TSearchResult::StoreFailed;
  }
}

}  // namespace wisp::broker
