/*
 * Produces settlement statements from the command line, without a window: either one contract's
 * statement into a named PDF, or every open contract's statement into a folder.
 * runStatementCommand sets up an offscreen GUI application and hands the arguments to
 * statementCommand. statementCommand parses and checks the arguments, opens the store in the data
 * folder and calls writeStatement for each contract it prints. writeStatement chains prepare,
 * compute, prepareStatement and writePdf, and turns a refused preparation into a CommandFailure. A
 * batch run checks the whole ledger first and stops on faults that every contract shares;
 * otherwise it reports each contract as written, skipped or failed, and one bad contract does not
 * stop the rest.
 */
#include "statementcli.h"
#include "store/ledgerfacts.h"

#include "printing/output.h"
#include "statementprint.h"
#include "values.h"
#include "base/commandline.h"
#include "base/outputfile.h"
#include "store/dataset.h"

#include <QDir>
#include <QSet>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTextStream>

namespace tolva {

using namespace settlement;

namespace {

// A file name that every desktop accepts: the characters they refuse become "_".
QString fileNameOf(const QString &numa, const QString &khm)
{
    // Both parts are trimmed before they are joined: " A/1 " and "Li:x" give "A/1_Li:x" here, and
    // "A_1_Li_x.pdf" after the loop.
    QString name = numa.trimmed() + QLatin1Char('_') + khm.trimmed();
    // Control characters below code 32 are replaced as well as the listed ones, so no name carries
    // a tab or a newline.
    for (QChar &c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    return name + QStringLiteral(".pdf");
}

// One contract's statement into a PDF file; the refusal of the preparation as a CommandFailure.
void writeStatement(Store &store, Dataset &contract, Dataset &titles, const QDate &from, const QDate &to,
                    const QDate &today, const QString &path)
{
    Request request;
    request.numa = contract.text(QStringLiteral("numa"));
    request.khm = contract.text(QStringLiteral("khm"));
    // Either date alone selects a range, but statementCommand already refuses one without the
    // other, so the command only passes complete ranges.
    if (from.isValid() || to.isValid()) {
        request.mode = DateMode::Range;
        request.start = from;
        request.end = to;
    } else {
        // Without dates the statement covers the contract's own lease period, and a contract that
        // lacks either date cannot be printed.
        request.mode = DateMode::ContractDates;
        request.start = contract.date(QStringLiteral("begina"));
        request.end = contract.date(QStringLiteral("enda"));
        if (!request.start.isValid() || !request.end.isValid())
            throw CommandFailure{QStringLiteral("合同 %1 没有租赁起止日期").arg(request.numa)};
    }
    // The preparation carries the totals and the movements that compute reuses, so it must succeed
    // before anything is computed.
    const Preparation p = prepare(store, request);
    if (!p.ok())
        throw CommandFailure{settlement::message(p.refusal)};
    // The method comes from the settings row, and the empty material name asks for every material,
    // as the window's full statement does.
    const Result result = compute(store, request, {statementSettings(store).method, QString()}, {}, nullptr,
                                  p.movements.get());
    const report::PreparedReport prepared = prepareStatement(store, result, contract, titles, request.start,
                                                             request.end, p.totals,
                                                             contract.text(QStringLiteral("bz")), today);
    report::writePdf(prepared, path, store.folder());
}

// Removes the statements' temporaries that a run broken off (killed, power cut) left in `folder`.
void removeStaleStatements(const QString &folder)
{
    const QDir dir(folder);
    const QString marker = QStringLiteral(".tolva-");
    // Hidden and system files are listed too, so temporaries are found whatever their file
    // attributes.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!OutputFile::isTemporaryName(name))
            continue;
        // The final name is taken as everything between the first character and the last marker:
        // for ".a.pdf.tolva-x" the marker is at index 6, and mid(1, 5) gives "a.pdf".
        const QString finalName = name.mid(1, name.lastIndexOf(marker) - 1);
        // Only temporaries of PDF files are removed, so a temporary of another kind of output in
        // the same folder is kept.
        if (finalName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            OutputFile::removeStale(dir.filePath(finalName));
    }
}

} // namespace

bool isStatementCommand(int argc, char *argv[])
{
    return startedWith(argc, argv, {"--statement", "--statement-all"});
}

int runStatementCommand(int argc, char *argv[])
{
    // Fonts and PDF output need a GUI application, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    // The arguments are read from the application after it is constructed, and the working
    // directory serves as the data folder.
    return statementCommand(QCoreApplication::arguments(), QDir::currentPath(), QDate::currentDate(), out, err);
}

bool isStatementCommand(const QStringList &arguments)
{
    // Either flag counts wherever it appears in the list, not only in first place.
    return arguments.contains(QStringLiteral("--statement")) || arguments.contains(QStringLiteral("--statement-all"));
}

int statementCommand(const QStringList &arguments, const QString &folder, const QDate &today, QTextStream &out,
                     QTextStream &err)
{
    return runCommand(err, [&] {
        const QString usage = QStringLiteral("用法: tolva --statement 合同号 --pdf 文件 [--from 日期 --to 日期]\n"
                                             "      tolva --statement-all --pdf-folder 文件夹 [--from 日期 --to 日期]");
        // The program name is dropped. The first list names the options that take a value, and the
        // second names the bare switch.
        const CommandLine line(arguments.mid(1),
                               {QStringLiteral("--statement"), QStringLiteral("--pdf"), QStringLiteral("--pdf-folder"),
                                QStringLiteral("--from"), QStringLiteral("--to")},
                               {QStringLiteral("--statement-all")}, usage);
        const bool all = line.has(QStringLiteral("--statement-all"));
        const QString numa = line.value(QStringLiteral("--statement"));
        // Names without a folder are in the data folder, where the command runs.
        const auto inFolder = [&](const QString &name) {
            // An empty name stays empty, so the checks below can tell that an option was left out;
            // relative names resolve against the data folder.
            return name.isEmpty() ? name : QDir::cleanPath(QDir(folder).absoluteFilePath(name));
        };
        const QString pdf = inFolder(line.value(QStringLiteral("--pdf")));
        const QString pdfFolder = inFolder(line.value(QStringLiteral("--pdf-folder")));
        const QDate from = line.date(QStringLiteral("--from"));
        const QDate to = line.date(QStringLiteral("--to"));
        // Exactly one form is accepted. A batch run needs a folder and neither a contract number
        // nor a single file; a single run needs a number and a file and no folder.
        if (all ? (pdfFolder.isEmpty() || !numa.isEmpty() || !pdf.isEmpty())
                : (numa.isEmpty() || pdf.isEmpty() || !pdfFolder.isEmpty()))
            throw CommandFailure{usage};
        if (from.isValid() != to.isValid())
            throw CommandFailure{QStringLiteral("--from 和 --to 要一起给出")};

        // Refused before the store opens: the ledger is left exactly as it was.
        if (!all)
            refuseDataFile(pdf, folder);

        Store store(folder, Store::configured());
        // Rows that the store restored are reported on standard output before any statement is
        // written.
        for (const QString &restored : store.restoreSingleRows())
            out << restored << '\n';
        Dataset titles(store);
        titles.open(QStringLiteral("select * from dwm"));
        Dataset contract(store);
        if (!all) {
            // The ledger's values this statement reads, checked before a result set over the
            // contract reads them with fewer words.
            checkLedger(store, Scope::contract(numa));
            contract.open(QStringLiteral("select * from sp2 where numa=:g1"), {{QStringLiteral("g1"), numa}});
            // A contract number that matches no row ends the run with a message that names the
            // number.
            if (contract.isEmpty())
                throw CommandFailure{QStringLiteral("没有合同号 %1").arg(numa)};
            writeStatement(store, contract, titles, from, to, today, pdf);
            out << QStringLiteral("已写入 %1（合同号 %2，客户 %3）\n")
                       .arg(QFileInfo(pdf).absoluteFilePath(), numa, contract.text(QStringLiteral("khm")));
            return 0;
        }

        // Creates the folder and any missing parents; a folder that already exists passes.
        if (!QDir().mkpath(pdfFolder))
            throw CommandFailure{QStringLiteral("无法建立文件夹 %1").arg(pdfFolder)};
        // Stale temporaries are cleared before any new file is written into the folder.
        removeStaleStatements(pdfFolder);
        // Every good contract gets its statement; each contract whose values cannot be read is
        // named with the reason, and what every statement reads (the settings, the materials)
        // stops them all.
        const QVector<Fault> faults = ledgerFaults(store);
        // A fault with no contract number that is not about a missing contract concerns the whole
        // ledger, which every statement reads, so the run stops.
        for (const Fault &f : faults)
            if (f.numa.isEmpty() && !f.orphan)
                throw CommandFailure{f.message};
        // Prices are checked once for the whole run; a missing or zero price stops it before any
        // file is written.
        const Outcome prices = checkPrices(store);
        if (!prices)
            throw CommandFailure{prices.message()};
        int written = 0, skipped = 0, failed = 0;
        // Holds the trimmed numbers of contracts already reported, so each is counted once even
        // when several faults or several rows name it.
        QSet<QString> told;
        for (const Fault &f : faults) {
            // Contracts whose open or settled state cannot be known are reported here, because
            // they may be missing from the open list read below.
            if (f.unknownOpen && !told.contains(f.numa)) {
                told.insert(f.numa);
                err << QStringLiteral("失败 合同号 %1：%2\n").arg(f.numa, f.message);
                ++failed;
            }
        }
        Params openOnly;
        // Open contracts are read in rowid order, so messages and files follow the table's row
        // order.
        const Rows open = store.select(
            ledger::contracts(QStringLiteral("rowid, numa, khm"), QString(), true, openOnly) + QStringLiteral(" order by rowid"),
            openOnly);
        for (const auto &row : open.rows) {
            const QString n = row.value(1).toString();
            // A contract already reported, including a second row with the same number, is not
            // printed again.
            if (told.contains(n.trimmed()))
                continue;
            const QString path = QDir(pdfFolder).filePath(fileNameOf(n, row.value(2).toString()));
            try {
                // A ledger fault that touches this contract is raised as a CommandFailure, so it
                // goes through the same handling as a refused preparation.
                if (const QString fault = faultIn(store, faults, Scope::contract(n)); !fault.isEmpty())
                    throw CommandFailure{fault};
                // The contract is reopened by rowid rather than by number, so a duplicated number
                // still selects this particular row.
                contract.open(QStringLiteral("select * from sp2 where rowid=:g1"), {{QStringLiteral("g1"), row.value(0)}});
                writeStatement(store, contract, titles, from, to, today, path);
                out << QStringLiteral("已写入 %1\n").arg(QFileInfo(path).absoluteFilePath());
                ++written;
            } catch (const CommandFailure &f) {
                // A contract with nothing to bill has no statement; anything else is a failure.
                const bool nothing = f.reason == settlement::message(Refusal::NoMovements) ||
                                     f.reason == settlement::message(Refusal::NoMovementsInPeriod);
                (nothing ? out : err) << QStringLiteral("%1 合同号 %2：%3\n")
                                             .arg(nothing ? QStringLiteral("跳过") : QStringLiteral("失败"), n,
                                                  f.reason);
                // Skipped contracts leave the exit code alone; failed ones set it to 1.
                ++(nothing ? skipped : failed);
                told.insert(n.trimmed());
            } catch (const Error &e) {
                // The file could not be written (a data file's name, a full disk): the next one may.
                err << QStringLiteral("失败 合同号 %1：%2\n").arg(n, e.text());
                ++failed;
                told.insert(n.trimmed());
            }
        }
        out << QStringLiteral("共写入 %1 份结算单，跳过 %2 份，失败 %3 份\n").arg(written).arg(skipped).arg(failed);
        // The exit code is 1 when at least one contract failed, even if others were written.
        return failed ? 1 : 0;
    });
}

} // namespace tolva
