/*
 * Handles the command-line modes that work with a database server. takeDatabaseOption moves one
 * "--database address" pair out of argv into TOLVA_DATABASE before any other parsing.
 * runServerCommand runs exactly one of three modes: setting up a ledger, auditing its rights, or
 * copying the current folder's ledger to a server. Progress goes to stdout and problems to stderr.
 * The mode returns the exit code, 0 or 1, and CommandFailure throws are handed to runCommand.
 */
#include "servercli.h"

#include "base/commandline.h"
#include "startup.h"
#include "store/server.h"
#include "store/store.h"

#include <QDir>
#include <QUrl>

#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace tolva {

namespace {

const QString Usage = QStringLiteral(
    "用法：tolva --setup-server postgresql://[用户[:密码]@]主机[:端口]/数据库\n"
    "      tolva --copy-to postgresql://[用户[:密码]@]主机[:端口]/数据库（在数据文件夹中运行）\n"
    "      tolva --check-server postgresql://[用户[:密码]@]主机[:端口]/数据库");

// When the text is not a server address, throws CommandFailure with the usage appended; otherwise
// returns the text unchanged.
QString address(const QString &text)
{
    if (!server::isAddress(text))
        throw CommandFailure{QStringLiteral("“%1”不是数据库服务器的地址。\n%2").arg(text, Usage)};
    return text;
}

} // namespace

bool takeDatabaseOption(int &argc, char *argv[])
{
    // Counted first, so a repeated option is refused before anything is removed from argv.
    int given = 0;
    for (int i = 1; i < argc; ++i)
        given += std::strcmp(argv[i], "--database") == 0 ? 1 : 0;
    if (given > 1) {
        std::fprintf(stderr, "%s\n", QStringLiteral("参数 --database 给了不止一次。").toLocal8Bit().constData());
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--database") != 0)
            continue;
        // A missing value, or one that is not a server address, is refused, and argc and argv are
        // left unchanged.
        if (i + 1 >= argc || !server::isAddress(QString::fromLocal8Bit(argv[i + 1]))) {
            std::fprintf(stderr, "%s\n",
                         QStringLiteral("--database 后面要给出数据库服务器的地址：postgresql://[用户[:密码]@]主机[:端口]/数据库")
                             .toLocal8Bit()
                             .constData());
            return false;
        }
        qputenv("TOLVA_DATABASE", argv[i + 1]);
        // Shifts everything after the pair down by two, including the null at argv[argc]. With
        // argc 4 and the pair at 1, argv[1] and argv[2] get argv[3] and the null, and argc becomes
        // 2.
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        // Only the first occurrence is handled; the count above ensures there is no other.
        return true;
    }
    return true;
}

bool isServerCommand(int argc, char *argv[])
{
    return startedWith(argc, argv, {"--setup-server", "--copy-to", "--check-server"});
}

int runServerCommand(int argc, char *argv[])
{
    QTextStream out(stdout), err(stderr);
    return runCommand(err, [&] {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        const CommandLine line(
            args, {QStringLiteral("--setup-server"), QStringLiteral("--copy-to"), QStringLiteral("--check-server")}, {},
            Usage);
        // Exactly one of the three modes must be given; none, or more than one, gives only the
        // usage.
        if (int(line.has(QStringLiteral("--setup-server"))) + int(line.has(QStringLiteral("--copy-to"))) +
                int(line.has(QStringLiteral("--check-server"))) !=
            1)
            throw CommandFailure{Usage};
        if (line.has(QStringLiteral("--check-server"))) {
            const QString target = address(line.value(QStringLiteral("--check-server")));
            const QStringList findings = server::audit(target);
            for (const QString &f : findings)
                out << QStringLiteral("发现：") << f << Qt::endl;
            // Each finding goes to stdout and their count to stderr, with exit code 1 when
            // anything was found.
            if (!findings.isEmpty()) {
                err << QStringLiteral("检查发现 %1 处问题。").arg(findings.size()) << Qt::endl;
                return 1;
            }
            out << QStringLiteral("检查完毕：各角色只能做其用户组允许的事，没有发现问题。") << Qt::endl;
            return 0;
        }
        if (line.has(QStringLiteral("--setup-server"))) {
            const QString target = address(line.value(QStringLiteral("--setup-server")));
            for (const QString &made : server::setUp(target))
                out << QStringLiteral("已建立：") << made << Qt::endl;
            return 0;
        }
        const QString target = address(line.value(QStringLiteral("--copy-to")));
        // The folder's own file, whatever ledger the environment names, while no program uses it.
        QString refusal;
        // The lock lives until the lambda returns, so it covers the whole copy.
        const auto lock = lockFolder(QDir::currentPath(), refusal);
        if (!lock)
            throw CommandFailure{refusal};
        Store store(QDir::currentPath());
        QStringList problems;
        const QStringList copied = server::copyTo(store, target, problems);
        // When copyTo reports problems, they are listed, the exit code is 1, and the copied tables
        // are not printed.
        if (!problems.isEmpty()) {
            err << QStringLiteral("没有复制：以下数据服务器不能保存，请先在本程序中改正：") << Qt::endl;
            for (const QString &p : problems)
                err << QStringLiteral("  ") << p << Qt::endl;
            return 1;
        }
        for (const QString &c : copied)
            out << QStringLiteral("已复制 ") << c << Qt::endl;
        // The target is printed with its password removed.
        out << QStringLiteral("数据已全部复制到 ") << QUrl(target).adjusted(QUrl::RemovePassword).toString() << Qt::endl;
        return 0;
    });
}

} // namespace tolva
