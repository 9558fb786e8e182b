/*
 * Rules for changing the settings rows. Each change first asks Rights, then edits the single row
 * of the given dataset, sets the field and posts; if setValue or post throws, the edit is
 * cancelled and the exception rethrown. The closing-date helpers read srf.zzrq, which may arrive
 * as a date or as text, and setClosingDate demands a reason when the date moves back.
 */
#include "settingsrules.h"

#include "store/dataset.h"

namespace tolva::settings {

namespace {

// Writes one field of the single settings row; a refusal leaves the row as it was.
void write(Dataset &row, const QString &field, const QVariant &value)
{
    // A missing row is a store error, thrown rather than returned as a refusal.
    if (row.isEmpty())
        throw StoreError(QStringLiteral("设置表中没有数据行，无法保存设置！"));
    if (!row.isEditing())
        row.edit();
    try {
        row.setValue(field, value);
        row.post();
    } catch (...) {
        row.cancel();
        throw;
    }
}

} // namespace

int inputMethodIndex(const QStringList &installed, const QString &stored)
{
    // The default is installed.size(), and the loop does not stop at a match, so the last equal
    // name wins; installed {"A","B","A"} with stored " A" gives 2.
    int found = int(installed.size());
    for (int i = 0; i < installed.size(); ++i)
        if (installed[i].trimmed() == stored.trimmed())
            found = i;
    return found;
}

Outcome chooseInputMethod(const Rights &rights, Dataset &srf, const QString &name)
{
    if (const Outcome allowed = rights.toChangeSettings(); !allowed)
        return allowed;
    write(srf, QStringLiteral("srf"), name);
    return Outcome::done();
}

Outcome choose(const Rights &rights, Dataset &srf, const QString &column, int position)
{
    if (const Outcome allowed = rights.toChangeSettings(); !allowed)
        return allowed;
    // Only positions 0, 1 and 2 are stored; anything else refuses with focus on the column.
    if (position < 0 || position > 2)
        return Outcome::refused(QStringLiteral("请选择一项！"), column);
    write(srf, column, position);
    return Outcome::done();
}

QDate closingDate(const Dataset &srf)
{
    if (srf.isEmpty() || !srf.hasField(QStringLiteral("zzrq")))
        return QDate();
    const QVariant v = srf.value(QStringLiteral("zzrq"));
    if (v.isNull())
        return QDate();
    // A text value keeps only its first 10 characters, the ISO date part of a timestamp, before
    // parsing.
    return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

bool movesClosingBack(const Dataset &srf, const QDate &date)
{
    const QDate current = closingDate(srf);
    // With no current closing date nothing counts as going back; clearing a set date (invalid
    // date) does count.
    return current.isValid() && (!date.isValid() || date < current);
}

Outcome setClosingDate(const Rights &rights, Dataset &srf, const QDate &date, const QString &reason)
{
    if (!rights.mayAdminister())
        return Outcome::refused(QStringLiteral("只有管理权限的用户才能设置结账日期！"));
    const bool back = movesClosingBack(srf, date);
    if (back && reason.trimmed().isEmpty())
        return Outcome::refused(QStringLiteral("把结账日期改回去，必须输入原因！"), QStringLiteral("zzly"));
    if (srf.isEmpty())
        throw StoreError(QStringLiteral("设置表中没有数据行，无法保存设置！"));
    if (!srf.isEditing())
        srf.edit();
    try {
        srf.setValue(QStringLiteral("zzrq"), date.isValid() ? QVariant(date) : QVariant());
        // The reason is written only when the date moves back; otherwise zzly keeps its old value.
        if (back)
            srf.setValue(QStringLiteral("zzly"), reason.trimmed());
        srf.post();
    } catch (...) {
        srf.cancel();
        throw;
    }
    return Outcome::done();
}

Outcome saveTitles(const Rights &rights, Dataset &titles)
{
    if (const Outcome allowed = rights.toChangeSettings(); !allowed) {
        // A refused save also drops the row's pending edit, so the typed titles are not left in
        // the dataset.
        if (titles.isEditing())
            titles.cancel();
        return allowed;
    }
    if (titles.isEmpty())
        return Outcome::done(); // nothing could be typed, and the window must still be left
    // The row is put into editing if needed so post always has something to post, even without
    // typed changes.
    if (!titles.isEditing())
        titles.edit();
    titles.post();
    return Outcome::done();
}

} // namespace tolva::settings
