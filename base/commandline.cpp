/*
 * Parses a program's arguments against the options that take a value and the flags that take none,
 * turning any misuse into a CommandFailure that carries the usage text. startedWith checks the raw
 * argv for an option, and runCommand runs a mode and turns its failures into one line on the error
 * stream and exit code 1.
 */
#include "commandline.h"

#include "error.h"

#include <QTextStream>

#include <cstring>

namespace tolva {

bool startedWith(int argc, char *argv[], std::initializer_list<const char *> options)
{
    // Starts at 1 to skip the program's own name; any exact match of any option ends the search.
    for (int i = 1; i < argc; ++i)
        for (const char *option : options)
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

CommandLine::CommandLine(const QStringList &args, const QStringList &valued, const QStringList &flags,
                         const QString &usage)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // A repeated option is refused even when it is a flag: "--quiet --quiet" throws.
        if (given_.contains(arg))
            throw CommandFailure{QStringLiteral("参数 %1 给了不止一次。\n%2").arg(arg, usage)};
        if (flags.contains(arg)) {
            given_ << arg;
        } else if (valued.contains(arg)) {
            // A following argument that begins with "--" counts as missing, so "--from --to"
            // throws instead of taking "--to" as the value.
            if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
                throw CommandFailure{QStringLiteral("%1 后面缺少参数。\n%2").arg(arg, usage)};
            given_ << arg;
            values_.insert(arg, args[++i]);
        } else {
            throw CommandFailure{QStringLiteral("不认识的参数 %1。\n%2").arg(arg, usage)};
        }
    }
}

QDate CommandLine::date(const QString &option) const
{
    const QString text = value(option);
    // An option not given yields a null QDate, which callers can test with isValid().
    if (text.isEmpty())
        return QDate();
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        throw CommandFailure{QStringLiteral("日期 %1 无效，请写作 yyyy-mm-dd。").arg(text)};
    return d;
}

int runCommand(QTextStream &err, const std::function<int()> &mode)
{
    try {
        return mode();
    } catch (const CommandFailure &f) {
        err << f.reason << Qt::endl;
    } catch (const Error &e) {
        err << e.text() << Qt::endl;
    }
    // Reached only after a caught failure; other exception types pass on to the caller.
    return 1;
}

} // namespace tolva
