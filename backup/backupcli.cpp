/*
 * Runs a backup or a restore from the command line, without the program's windows.
 * runBackupCommand creates a QCoreApplication and hands backupCommand the working directory as the
 * data folder and the current time. backupCommand takes exactly one of --backup and --restore. A
 * restore opens a server store only when one is configured and passes it to restoreArchive. A
 * backup writes the archive and reads it back with the password to verify it, then compacts the
 * tables when they are in a local file. Every failure is thrown as a CommandFailure inside
 * runCommand, which writes to err; on success the command returns 0 and reports to out.
 */
#include "backupcli.h"

#include "backuprules.h"
#include "base/commandline.h"
#include "base/zip.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

namespace tolva {

using namespace backup;

namespace {

QString native(const QString &path)
{
    // Messages show absolute paths in the platform's own separators.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool isBackupCommand(int argc, char *argv[])
{
    return startedWith(argc, argv, {"--backup", "--restore"});
}

int runBackupCommand(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return backupCommand(QCoreApplication::arguments(), QDir::currentPath(), QDateTime::currentDateTime(), out, err);
}

int backupCommand(const QStringList &arguments, const QString &folder, const QDateTime &now, QTextStream &out,
                  QTextStream &err)
{
    return runCommand(err, [&] {
        const QString usage = QStringLiteral("用法: tolva --backup 备份文件.zip  或  tolva --restore 备份文件.zip");
        // The first argument is the program itself and is dropped.
        const CommandLine line(arguments.mid(1), {QStringLiteral("--backup"), QStringLiteral("--restore")}, {}, usage);
        const QString toWrite = line.value(QStringLiteral("--backup"));
        const QString toRead = line.value(QStringLiteral("--restore"));
        // Giving neither option, or both, shows the usage.
        if (toWrite.isEmpty() == toRead.isEmpty())
            throw CommandFailure{usage};

        if (!toRead.isEmpty()) {
            if (!QFileInfo(toRead).isFile())
                throw CommandFailure{QStringLiteral("数据恢复失败！\n找不到备份文件 %1").arg(native(toRead))};
            // On a server the archive's rows replace the server's; the folder's file is not
            // opened first: a data file too damaged to open is what a restore mends.
            Restored r;
            const Store::Options options = Store::configured();
            std::unique_ptr<Store> server;
            // Without a configured server the pointer stays null, and the restore works on the
            // folder's files.
            if (!options.server.isEmpty())
                server = std::make_unique<Store>(folder, options);
            const Outcome o = restoreArchive(folder, toRead, now, server.get(), &r);
            if (!o)
                throw CommandFailure{o.message()};
            if (server)
                out << QStringLiteral("已从 %1 把数据恢复到数据库服务器 %2\n").arg(native(toRead), server->location());
            else
                out << QStringLiteral("已从 %1 恢复 %2 个文件：%3\n").arg(native(toRead)).arg(r.files.size()).arg(r.files.join(QStringLiteral("、")));
            if (!r.kept.isEmpty())
                out << QStringLiteral("原来的文件保存为：%1\n").arg(r.kept.join(QStringLiteral("、")));
            if (!r.skipped.isEmpty())
                out << QStringLiteral("备份中不是数据文件、没有恢复的：%1\n").arg(r.skipped.join(QStringLiteral("、")));
            return 0;
        }

        Store store(folder, Store::configured());
        // A folder given as the archive gets the archive the window proposes: the data folder's
        // name and today's date.
        const QString relative = QDir(folder).absoluteFilePath(toWrite);
        // A folder gets the proposed name: the data folder's name followed by the date as
        // yyyyMMdd.
        const QString archive = archivePath(QFileInfo(relative).isDir()
                                                ? QDir(relative).filePath(proposedName(folder, now.date()))
                                                : toWrite);
        // This is checked before writing, so the report can say whether an existing file was
        // overwritten.
        const bool replacing = QFileInfo::exists(archive);
        QStringList files;
        const Outcome written = writeBackup(store, archive, &files);
        if (!written)
            throw CommandFailure{written.message()};
        try {
            ZipReader written(archive, QStringLiteral("备份文件"));
            // The archive is read back with the same password it was written with; a failure here
            // means the written file cannot be restored from.
            written.setPassword(password());
            written.verify();
        } catch (const Error &e) {
            throw CommandFailure{QStringLiteral("数据备份失败！\n写好的备份文件读不回来：") + e.text()};
        }
        out << QStringLiteral("已%1备份文件 %2，共 %3 个文件：%4\n")
                   .arg(replacing ? QStringLiteral("覆盖") : QStringLiteral("写入"), native(archive))
                   .arg(files.size())
                   .arg(files.join(QStringLiteral("、")));
        if (store.isServer()) {
            out << QStringLiteral("数据表在数据库服务器上，由服务器自己整理，不用压缩。\n");
            return 0;
        }
        // With no retry callback, compaction gives up after its first failure; that failure is
        // only reported, and the command still returns 0.
        const Outcome compacted = compactTables(store, nullptr);
        out << (compacted ? QStringLiteral("数据表已压缩。\n")
                          : QStringLiteral("数据表没有压缩：%1\n").arg(compacted.message()));
        return 0;
    });
}

} // namespace tolva
