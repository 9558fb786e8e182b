#pragma once

#include "store.h"

#include <QString>

namespace tolva {

class Dataset;

// Facts of the ledger that every feature reads the same way, in one place: which contracts are
// open, and which a contract search finds.
namespace ledger {

// The settled flag (sp2.jz) of a contract that is still open.
inline QString openFlag() { return QStringLiteral("否"); }

// The statement over the contracts (sp2, in table order) with the columns `columns`: only the open
// ones when `openOnly`, and of those the ones whose customer name or number contains `search`
// (trimmed of blanks; every one when blank). Its values go into `params`, bound, so that "%", "_"
// and quotes are searched for as typed. `alias` names sp2 in the statement ("k": "sp2 k").
QString contracts(const QString &columns, const QString &search, bool openOnly, Params &params,
                  const QString &alias = QString());
// Opens `list` over those contracts, every column.
void openContracts(Dataset &list, const QString &search, bool openOnly);

} // namespace ledger
} // namespace tolva
