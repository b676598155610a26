#pragma once
#include <QString>

namespace vornak {

// Writes one line to the app log ("vornak-diag.log"): local time, two blanks, then `text`.
// Returns at once; the write is queued in order and a failure is never reported to the caller.
void appLog(const QString& text);

}  // namespace vornak
