#pragma once

#include <QString>

namespace tolva {

// Why a file could not be read or written, in the clerk's words, from the system's error number;
// a number without words of its own is named with its system text in the log.
QString systemReason(int errorNumber);
// Whether a write failed for want of room: a full disk, the account's quota, or a file grown to
// the largest the disk or the account allows.
bool noRoom(int errorNumber);

} // namespace tolva
