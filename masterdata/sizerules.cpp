/*
 * Rules for a material's specifications, the sp5 rows with fields gg, dw, dw1 and bl. current
 * reads the typed values from the dataset, and check validates them and looks for duplicates. save
 * runs check and the writes in one transaction, carrying a changed bl, gg, dw or dw1 onto the
 * czbnow movements found by the old gg text. mayRemove refuses deletion while any movement uses
 * the text.
 */
#include "sizerules.h"

#include "store/dataset.h"
#include "store/store.h"

namespace tolva::sizes {

Size current(const Dataset &sizes)
{
    return {sizes.text(QStringLiteral("gg")), sizes.text(QStringLiteral("dw")), sizes.text(QStringLiteral("dw1")),
            sizes.value(QStringLiteral("bl"))};
}

Outcome check(Store &store, const QString &material, const Size &typed, bool adding, const QString &oldGg)
{
    const QString gg = typed.gg.trimmed();
    // All four values are required, and a null or zero bl counts as missing.
    if (gg.isEmpty() || typed.dw.trimmed().isEmpty() || typed.dw1.trimmed().isEmpty() || typed.bl.isNull() ||
        typed.bl.toDouble() == 0)
        return Outcome::refused(QStringLiteral("数据输入不完整，无法保存！"));
    if (adding) {
        // A new specification text must be new over all materials.
        if (store.scalar(QStringLiteral("select count(*) from sp5 where gg=:g1"), {{"g1", gg}}).toInt() > 0)
            return Outcome::refused(QStringLiteral("有重复的数据存在，无法保存！"), QString(), Outcome::Pending::Discard);
        return Outcome::done();
    }
    // When editing, duplicates are sought only under the same material, and a match is ignored
    // when gg is unchanged after trimming, since it is then the row itself.
    const int same = store.scalar(QStringLiteral("select count(*) from sp5 where gg=:g1 and namea=:g2"),
                                  {{"g1", gg}, {"g2", material}})
                         .toInt();
    if (same > 0 && gg != oldGg.trimmed())
        return Outcome::refused(QStringLiteral("有重复的数据，无法保存！"), QString(), Outcome::Pending::Discard);
    return Outcome::done();
}

int movements(Store &store, const QString &material, const QString &gg)
{
    // Counts the czbnow movements of this material under this specification text.
    return store.scalar(QStringLiteral("select count(*) from czbnow where namea=:g1 and gg=:g2"),
                        {{"g1", material}, {"g2", gg}})
        .toInt();
}

Outcome save(Store &store, Dataset &sizes, const QString &material, const Size &old, bool adding)
{
    const Size typed = current(sizes);
    // The checks and the writes in one transaction: on a server no other clerk can take the
    // specification between them.
    Outcome outcome;
    store.transaction([&] {
        if (outcome = check(store, material, typed, adding, old.gg); !outcome)
            return;
        sizes.setValue(QStringLiteral("gg"), typed.gg.trimmed());
        sizes.setValue(QStringLiteral("dw"), typed.dw.trimmed());
        sizes.setValue(QStringLiteral("dw1"), typed.dw1.trimmed());
        // carried is true only for an edit where some field differs; the typed values are trimmed,
        // the old ones are compared as given.
        const bool carried = !adding && (typed.bl.toDouble() != old.bl.toDouble() || typed.gg.trimmed() != old.gg ||
                                         typed.dw.trimmed() != old.dw || typed.dw1.trimmed() != old.dw1);
        if (carried) {
            const QString closed =
                store.closedRefusal(QStringLiteral("规格[%1 %2]").arg(material, old.gg), {QStringLiteral("czbnow")},
                                    QStringLiteral("namea=:m and gg=:old"), {{"m", material}, {"old", old.gg}});
            // Closed czbnow rows of the old specification stop the whole change before anything is
            // written.
            if (!closed.isEmpty()) {
                outcome = Outcome::refused(closed, QString(), Outcome::Pending::Keep);
                return;
            }
        }
        if (!adding) {
            // The movements of this specification, found by its old text; the ratio is recomputed
            // from each row's own pieces so that rent follows the ratio the row shows.
            const double bl = typed.bl.toDouble();
            // a2 is recomputed per row as bl times (a1 − b1), with nulls as 0; for example bl 2.5,
            // a1 10 and b1 4 give a2 15.
            if (bl != old.bl.toDouble())
                store.exec(QStringLiteral("update czbnow set bl=:bl, a2=:bl*(coalesce(a1,0)-coalesce(b1,0)) "
                                          "where namea=:m and gg=:old"),
                           {{"bl", bl}, {"m", material}, {"old", old.gg}});
            // This update must run after the ratio update: both find rows by the old gg, and once
            // gg is rewritten here the ratio update would no longer match them.
            if (typed.gg.trimmed() != old.gg || typed.dw.trimmed() != old.dw || typed.dw1.trimmed() != old.dw1)
                store.exec(QStringLiteral("update czbnow set dw=:dw, dw1=:dw1, gg=:gg where namea=:m and gg=:old"),
                           {{"dw", typed.dw.trimmed()}, {"dw1", typed.dw1.trimmed()}, {"gg", typed.gg.trimmed()},
                            {"m", material}, {"old", old.gg}});
        }
        // The specification row is posted last, inside the same transaction, only after every
        // check passed and the movements were updated.
        sizes.post();
    });
    return outcome;
}

Outcome mayRemove(Store &store, const QString &gg)
{
    // Unlike check, this count ignores the material: a specification text used by any material's
    // movement blocks removal.
    if (store.scalar(QStringLiteral("select count(*) from czbnow where gg=:g1"), {{"g1", gg}}).toInt() != 0)
        return Outcome::refused(QStringLiteral("数据库中有数据，无法删除！"));
    return Outcome::done();
}

Outcome removeUnused(Store &store, Dataset &rows, const QString &name)
{
    return rows.removeWhen([&] { return mayRemove(store, name); });
}

} // namespace tolva::sizes
