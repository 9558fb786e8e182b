#pragma once

#include "base/progress.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tolva {

class Store;

namespace changelog {

// What the log window looks for: the days from and to (both included), and, when not empty, the
// user, the contract and the table (rzb.bm).
struct LogFilter {
    QDate from, to;
    QString user, contract, table;
};

// The tables the log names, with the caption a clerk reads for each.
struct TableCaption {
    QString table, caption;
};
const QList<TableCaption> &tableCaptions();
QString tableCaption(const QString &table);

// The caption a clerk knows a field of `table` by from its screen (单价, 结账原因, 小数位数…); the
// column's own name for a field no screen shows.
QString fieldCaption(const QString &table, const QString &column);

// A change of a row of `table` written out in the clerk's words: for a change each changed field
// "单价：前 → 后", for an addition or a deletion each field of the row that has a value "单价：值",
// values as the screens show them (money with two decimals, a price with four, 是/否); fields
// joined by "；", in the order of `columns` (the table's), any other after them.
QString changeText(const QString &operation, const QString &before, const QString &after,
                   const QString &table = QString(), const QStringList &columns = {});
// The same from the rows' JSON as the log stores it.
QString changeText(const QString &operation, const QByteArray &before, const QByteArray &after,
                   const QString &table = QString(), const QStringList &columns = {});

// Fills the working table rzbtem with the log's rows the filter finds, oldest first, each change
// written out; returns how many. The log is read `partRows` rows at a time, reported through
// `progress`.
int findChanges(Store &store, const LogFilter &filter, const Progress &progress = {}, int partRows = 65536);

// The users the log names, for the window's choice, in order; the log is read `partRows` rows at
// a time, reported through `progress`.
QStringList loggedUsers(Store &store, const Progress &progress = {}, int partRows = 65536);

} // namespace changelog
} // namespace tolva
