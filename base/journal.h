#pragma once

#include <QString>

namespace tolva::journal {

// The program's log, tolva.log beside the ledger: what a clerk was told and what lay behind it
// (the statement, a library's own words), for whoever looks after the yard's computers. The
// clerk reads Chinese alone; the log keeps the rest. Nothing is written until it is opened.

// Opens the log in `folder` (a file of 1 MB moves to tolva.log.1, the older one goes).
void open(const QString &folder);
void close();
// The log's file, or an empty text when none is open.
QString file();
// One entry: the time, what the clerk was told, and what lay behind it.
void write(const QString &told, const QString &behind);

} // namespace tolva::journal
