/*
 * Keeps a thread-local override of the process-wide settings. A TNumberSeparatorScope copies
 * FormatSettings into this thread's slot on first entry and then changes only the two separators,
 * and CurrentFormatSettings returns that copy while it is active. Each scope saves and restores
 * the outer separators and the active flag, so nested scopes must end in reverse order.
 */
#include "rtl/FormatSettings.h"

namespace rtl {

TFormatSettings FormatSettings;

namespace {
// A thread's own copy of the process settings while a scope is active on it.
struct TThreadSettings {
  bool active = false;
  TFormatSettings settings;
};
thread_local TThreadSettings threadSettings;
}  // namespace

const TFormatSettings& CurrentFormatSettings() {
  return threadSettings.active ? threadSettings.settings : FormatSettings;
}

TNumberSeparatorScope::TNumberSeparatorScope(char decimalSeparator, char thousandSeparator)
    : outerActive_(threadSettings.active),
      outerDecimal_(threadSettings.settings.DecimalSeparator),
      outerThousand_(threadSettings.settings.ThousandSeparator) {
  // Only the outermost scope copies, so an inner scope starts from the outer one's separators.
  if (!outerActive_) {
    threadSettings.settings = FormatSettings;
    threadSettings.active = true;
  }
  threadSettings.settings.DecimalSeparator = decimalSeparator;
  threadSettings.settings.ThousandSeparator = thousandSeparator;
}

TNumberSeparatorScope::~TNumberSeparatorScope() {
  threadSettings.settings.DecimalSeparator = outerDecimal_;
  threadSettings.settings.ThousandSeparator = outerThousand_;
  threadSettings.active = outerActive_;
}

}  // namespace rtl
