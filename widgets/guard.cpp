#include "guard.h"

#include "interaction.h"
#include "base/error.h"
#include "base/journal.h"
#include "base/progress.h"

#include <exception>

namespace tolva {

bool guard(Interaction &interaction, QWidget *parent, const std::function<void()> &handler)
{
    try {
        if (handler)
            handler();
        return true;
    } catch (const Error &e) {
        interaction.error(parent, e.text());
    } catch (const Cancelled &) {
        // The person stopped it; the computation left the tables as they were.
    } catch (const std::exception &e) {
        // A library's own words are for the log; the clerk is told what became of his work.
        const QString told = QStringLiteral("程序出错，操作未完成。详细原因已记入程序的日志。");
        journal::write(told, QString::fromLocal8Bit(e.what()));
        interaction.error(parent, told);
    } catch (...) {
        interaction.error(parent, QStringLiteral("程序出错，操作未完成。"));
    }
    return false;
}

} // namespace tolva
