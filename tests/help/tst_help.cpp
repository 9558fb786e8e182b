/*
 * Tests the help module: the Download transfer against the in-memory HttpServer, unpacking of ZIP
 * archives built with libzip or ZipBuilder, the update and demonstration windows driven through
 * their buttons, the choice of help viewer, the built-in help pages and the link labels. Each
 * window test builds a Setup, which points TOLVA_DOWNLOAD_URL at its own server, publishes
 * archives with a size file and an Ed25519 signature from its own Signer, and passes a TestDesktop
 * that records documents and ended programs instead of acting on them. Outcomes are read back from
 * the fixture's recorded messages, the server's request counts and the files left on disk.
 */
#include "httpserver.h"

#include "fixture.h"
#include "help/about.h"
#include "help/download.h"
#include "help/helpwindow.h"
#include "help/labels.h"
#include "help/revizevar.h"
#include "help/desktopseam.h"
#include "help/unzip.h"
#include "help/updaterules.h"
#include "widgets/statusmirror.h"

#include <QApplication>
#include <QDirIterator>
#include <QEnterEvent>
#include <QListWidget>
#include <QNetworkProxy>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTextBrowser>
#include "files.h"
#include "zipbuilder.h"

#include <QtTest>

#include <zip.h>

#include <openssl/evp.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tolva;
using help::Download;

namespace {

// One entry for writeZip; for a name ending in "/" the data is not used.
struct Entry {
    QString name;
    QByteArray data;
    quint32 mode = 0644; // Unix permissions; 0 stores none
};

// Writes a ZIP file with the given entries (names ending in "/" are folders).
void writeZip(const QString &path, const QList<Entry> &entries)
{
    // ZIP_TRUNCATE makes a fresh archive even where the path already holds one; error receives
    // libzip's code if opening fails.
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // QVERIFY inside a void helper only returns from writeZip, so the calling test carries on and
    // fails on its own later checks.
    QVERIFY(z);
    for (const Entry &e : entries) {
        zip_int64_t i;
        // Folder entries are added by name alone; their data is never read.
        if (e.name.endsWith('/')) {
            i = zip_dir_add(z, e.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip frees its own copy of the data after zip_close.
            void *copy = malloc(size_t(e.data.size()) + 1);
            memcpy(copy, e.data.constData(), size_t(e.data.size()));
            // The final 1 hands the buffer to the source; libzip reads it only when zip_close
            // writes the archive, so it must not be freed here.
            zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(e.data.size()), 1);
            // ZIP_FL_OVERWRITE replaces an earlier entry of the same name instead of failing; i is
            // the new entry's index, used below for its attributes.
            i = zip_file_add(z, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        QVERIFY(i >= 0);
        // The Unix mode goes in the upper 16 bits, tagged as a regular file: 0755 becomes 0100755
        // << 16, that is 0x81ED0000.
        if (e.mode)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (0100000 | e.mode) << 16);
    }
    // The archive is written only here, so a caller sees the file only after this succeeds.
    QCOMPARE(zip_close(z), 0);
}

// Builds the archive in a throwaway folder and returns its bytes for serving; the folder goes when
// this returns, after the read.
QByteArray zipBytes(const QList<Entry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.zip");
    writeZip(path, entries);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A program standing in for the update or demonstration program: writes a marker file, then, when
// asked to stay, waits on its input (started by the test, it stays until the test ends it; it
// starts no program of its own that could outlive it).
QByteArray script(const QString &marker, bool stay = false)
{
    // The script writes "started" into the marker file, which the tests poll for to learn that the
    // program ran.
    QByteArray s = "#!/bin/sh\necho started > '" + QFile::encodeName(marker) + "'\n";
    // read blocks on standard input, so the process stays until its input closes or it is killed.
    if (stay)
        s += "read line\n";
    return s;
}

// A key pair of the test's own in place of the maker's: it signs what the test's server publishes.
class Signer {
public:
    // Each Signer generates its own key, which the "other key" case relies on to get a signature
    // that the published key rejects.
    Signer() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~Signer() { EVP_PKEY_free(key_); }
    Signer(const Signer &) = delete;
    Signer &operator=(const Signer &) = delete;
    QByteArray publicKey() const
    {
        // Ed25519 public keys are 32 raw bytes, which setSigningKey receives in that form.
        QByteArray raw(32, 0);
        size_t size = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }
    QByteArray sign(const QByteArray &message) const
    {
        // Ed25519 signatures are 64 bytes; the "cut short" case drops one of them.
        QByteArray signature(64, 0);
        size_t size = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // Ed25519 takes no separate digest, hence the null digest type, and it signs in one call
        // over the whole message.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    // Owned and freed in the destructor; copying is deleted so the key is freed once.
    EVP_PKEY *key_;
};

// The files under a folder, the store's own (tolva.db and its journal) left out.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    // Hidden files are included, so a leftover dot-named temporary file from a download would
    // still show up in the comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths are relative to the folder, so tests compare lists such as "doc/readme.txt".
        const QString file = QDir(folder).relativeFilePath(it.next());
        // Only top-level store files are skipped: "tolva.db-wal" is left out, while "doc/tolva.db"
        // starts with "doc/" and is kept.
        if (!file.startsWith("tolva.db"))
            out << file;
    }
    // Sorted so comparisons do not depend on the order the directory is read in.
    out.sort();
    return out;
}

// The desktop for the tests: programs start and are found for real; the program folder is a
// temporary one, documents go to a viewer that only notes them, and the end of the program is
// recorded instead of ending the test. The program is one the package manager did not install,
// whatever the build.
struct TestDesktop : help::DesktopSeam {
    // Returned as the program folder; Setup makes it a temporary folder, and one test sets it to
    // the data folder.
    QString folder;
    // What openDocument answers, so a test can act as a desktop with no viewer for the help file.
    bool viewerExists = true;
    // Every document asked for, in order, whether or not a viewer exists.
    QStringList documents;
    // Each program the code asked to end, recorded instead of ending this process.
    QStringList ended;
    // Always false here; packageManagedFollowsTheBuild checks the real DesktopSeam against the
    // build separately.
    bool packageManaged() const override { return false; }
    QString programFolder() const override { return folder; }
    bool openDocument(const QString &file) override
    {
        documents << file;
        return viewerExists;
    }
    void endProgram(const QString &program) override { ended << program; }
};

// A data folder, a program folder and a server, with the download folder pointing at it, and the
// key the server's archives are signed with.
struct Setup {
    Fixture f;
    QTemporaryDir programs;
    TestDesktop desktop;
    HttpServer server;
    Signer maker;
    // Members are built before this body runs, so the server is already listening and its port is
    // known when the address is set.
    Setup()
    {
        desktop.folder = programs.path();
        // Points the download code at this server's /qhfile/ folder; the destructor unsets it so
        // later tests start without it.
        qputenv("TOLVA_DOWNLOAD_URL", server.folder().toUtf8());
        // As the start-up does (a server is set up with the column).
        help::addProgramNameColumn(*f.store);
    }
    // Unset rather than restored, so any value set outside the test is gone afterwards.
    ~Setup() { qunsetenv("TOLVA_DOWNLOAD_URL"); }
    // A file in the fixture's data folder, where the ledger lives.
    QString working(const QString &file) const { return QDir(f.dir.path()).filePath(file); }
    // A file in the temporary program folder.
    QString program(const QString &file) const { return QDir(programs.path()).filePath(file); }
    // Null until an update records the program name; failure tests check that it stays null.
    QVariant qhsoftnow() { return f.store->scalar("select qhsoftnow from srf"); }
    // Puts an archive, its size and its signature in the download folder.
    void publish(const QString &file, const QByteArray &zip)
    {
        // The archive, its size and its signature are served side by side, the names differing
        // only by suffix.
        server.serve("/qhfile/" + file, zip);
        // The size is a decimal count with a newline: a 1234-byte archive publishes "1234\n".
        server.serve("/qhfile/" + file + ".size", QByteArray::number(zip.size()) + "\n");
        // The signature covers exactly the served bytes, so any change to the archive after this
        // breaks verification.
        server.serve("/qhfile/" + file + ".sig", maker.sign(zip));
    }
    // A download window that trusts the test's key.
    template <class W> void trust(W &window) { window.setSigningKey(maker.publicKey()); }
};

// The template keyword is needed because the window type is dependent; a missing name gives null
// and the click then crashes the test.
template <class W> QPushButton *button(W &w, const char *name)
{
    return w.template findChild<QPushButton *>(name);
}

} // namespace

// Each private slot is a test function; a slot named with a _data suffix supplies the rows of the
// test of the same name.
class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A download replaces the file only when the whole body arrived; every failure leaves the
    // file that was there, and no temporary file behind.
    void download_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("stopServer");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("result");
        // A limit of -1 is passed on each row that should impose no size cap on the body.
        QTest::newRow("whole") << "/qhfile/a.zip" << false << qint64(-1) << int(Download::Result::Done);
        // The body is exactly 200000 bytes, so a limit equal to it still passes while 199999
        // fails: the bound is inclusive.
        QTest::newRow("whole, as large as the limit") << "/qhfile/a.zip" << false << qint64(200000) << int(Download::Result::Done);
        QTest::newRow("larger than the limit") << "/qhfile/a.zip" << false << qint64(199999) << int(Download::Result::Failed);
        // Unsized sends no Content-Length, so the limit has to be enforced on the bytes received:
        // 200000 against 1000.
        QTest::newRow("larger than the limit, no length stated") << "/qhfile/chunked.zip" << false << qint64(1000)
                                                                 << int(Download::Result::Failed);
        QTest::newRow("missing (404)") << "/qhfile/none.zip" << false << qint64(-1) << int(Download::Result::Failed);
        // Truncated states 200000 bytes, sends 100000 and closes, so the body ends short of its
        // length.
        QTest::newRow("cut short") << "/qhfile/short.zip" << false << qint64(-1) << int(Download::Result::Failed);
        // Stall never answers; the 300 ms time-out set below ends the transfer well inside the
        // 5000 ms wait.
        QTest::newRow("no answer (time-out)") << "/qhfile/stall.zip" << false << qint64(-1) << int(Download::Result::Failed);
        // The server stops before the download starts, so the connection is refused.
        QTest::newRow("server gone") << "/qhfile/a.zip" << true << qint64(-1) << int(Download::Result::Failed);
    }
    void download()
    {
        QFETCH(QString, path);
        QFETCH(bool, stopServer);
        QFETCH(qint64, limit);
        QFETCH(int, result);
        HttpServer server;
        const QByteArray body(200000, 'x');
        server.serve("/qhfile/a.zip", body);
        server.serve("/qhfile/short.zip", body, HttpServer::Mode::Truncated);
        server.serve("/qhfile/stall.zip", body, HttpServer::Mode::Stall);
        server.serve("/qhfile/chunked.zip", body, HttpServer::Mode::Unsized);
        // Resolving an absolute path keeps the server's host and port and replaces only the path.
        const QUrl url = QUrl(server.folder()).resolved(QUrl(path));
        // The address is built first because a server that has stopped listening no longer reports
        // its port.
        if (stopServer)
            server.stop();
        QTemporaryDir dir;
        const QString target = dir.filePath("a.zip");
        // The old content marks the previous file, so failing rows can check that it survived.
        writeFile(target, "old");

        Download download;
        download.setTimeout(300);
        download.setLimit(limit);
        qint64 lastReceived = -1;
        // Keeps only the latest progress value; a finished download must report every byte, 200000
        // here.
        connect(&download, &Download::progress, [&](qint64 received, qint64) { lastReceived = received; });
        QSignalSpy finished(&download, &Download::finished);
        download.start(url, target);
        // The wait bounds a hung download so the row fails instead of blocking the run.
        QVERIFY(finished.wait(5000));
        QCOMPARE(int(download.result()), result);
        if (result == int(Download::Result::Done)) {
            QCOMPARE(fileBytes(target), body);
            QCOMPARE(lastReceived, qint64(body.size()));
        } else {
            QCOMPARE(fileBytes(target), QByteArray("old"));
            QVERIFY(!download.reason().isEmpty());
        }
        // Only the target remains in every row, so no partial or temporary file is left beside it.
        QCOMPARE(filesUnder(dir.path()), QStringList{"a.zip"});
    }

    void cancelStopsTheTransferAndKeepsTheFile()
    {
        HttpServer server;
        // StallMidway states 100000 bytes, sends the first 50000 and keeps the connection open, so
        // the transfer never ends by itself.
        server.serve("/qhfile/a.zip", QByteArray(100000, 'x'), HttpServer::Mode::StallMidway);
        QTemporaryDir dir;
        Download download;
        QSignalSpy finished(&download, &Download::finished);
        // Cancelling from the first report with data makes the cancel land mid-transfer.
        connect(&download, &Download::progress, &download, [&](qint64 received, qint64) {
            if (received > 0)
                download.cancel();
        });
        download.start(QUrl(server.folder() + "a.zip"), dir.filePath("a.zip"));
        // QTRY keeps the event loop turning until the single finished signal has been recorded.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(download.result(), Download::Result::Cancelled);
        // No file at all: nothing stood there before, and the partial body is not kept.
        QCOMPARE(filesUnder(dir.path()), QStringList());
    }

    // Only the maker's own host is fetched from, over https or from the loopback address: a
    // redirect to another host and plain http to anywhere else are refused before a byte arrives.
    void downloadRefusesOtherHostsAndPlainHttp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<bool>("done");
        QTest::newRow("redirect on the same host") << "http://127.0.0.1:%1/qhfile/old.zip" << "/qhfile/a.zip" << true;
        QTest::newRow("redirect to another host") << "http://127.0.0.1:%1/qhfile/old.zip" << "http://localhost:%1/qhfile/a.zip" << false;
        // The host is reachable only through the server acting as proxy; plain http there must be
        // refused without any request.
        QTest::newRow("plain http elsewhere") << "http://update.example/qhfile/a.zip" << "" << false;
    }
    void downloadRefusesOtherHostsAndPlainHttp()
    {
        QFETCH(QString, address);
        QFETCH(QString, redirect);
        QFETCH(bool, done);
        HttpServer server;
        server.serve("/qhfile/a.zip", "the file");
        // Only rows with a redirect serve old.zip; %1 becomes the server's port.
        if (!redirect.isEmpty())
            server.redirect("/qhfile/old.zip", redirect.contains("%1") ? redirect.arg(server.port()) : redirect);
        // Addresses of other hosts reach the test's server through it as a proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port()));
        QTemporaryDir dir;
        Download download;
        QSignalSpy finished(&download, &Download::finished);
        download.start(QUrl(address.contains("%1") ? address.arg(server.port()) : address), dir.filePath("a.zip"));
        const bool ended = finished.wait(5000);
        // The proxy is cleared before QVERIFY, whose early return would otherwise leave it set for
        // later tests.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(ended);
        QCOMPARE(download.result() == Download::Result::Done, done);
        // a.zip is requested once on success and never on refusal, which shows the refusal comes
        // before fetching.
        QCOMPARE(server.requests.value("/qhfile/a.zip"), done ? 1 : 0);
        // A refused download must leave no file; the comparison uses fileBytes's marker for an
        // absent file.
        QCOMPARE(fileBytes(dir.filePath("a.zip")), done ? QByteArray("the file") : QByteArray("<missing>"));
        // The reason must carry the refusal wording, and is printed when it does not.
        if (!done)
            QVERIFY2(download.reason().contains("已拒绝"), qPrintable(download.reason()));
    }

    // A link where the file lands is replaced by the file: what it points to stays as it was.
    void downloadReplacesALinkRatherThanWritingThroughIt()
    {
        HttpServer server;
        server.serve("/qhfile/a.zip", "the file");
        QTemporaryDir dir, elsewhere;
        writeFile(elsewhere.filePath("tolva.db"), "a ledger");
        // a.zip starts as a link to another folder's ledger; writing through it would overwrite
        // that ledger.
        QVERIFY(QFile::link(elsewhere.filePath("tolva.db"), dir.filePath("a.zip")));
        Download download;
        QSignalSpy finished(&download, &Download::finished);
        download.start(QUrl(server.folder() + "a.zip"), dir.filePath("a.zip"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(download.result(), Download::Result::Done);
        QCOMPARE(fileBytes(elsewhere.filePath("tolva.db")), QByteArray("a ledger"));
        // The link itself is replaced by a regular file holding the download.
        QVERIFY(!QFileInfo(dir.filePath("a.zip")).isSymLink());
        QCOMPARE(fileBytes(dir.filePath("a.zip")), QByteArray("the file"));
    }

    // A disk that fills up stops the download with that reason, not as a silent server.
    void downloadStoppedByAFullDisk()
    {
        HttpServer server;
        // The body is four times the 100000-byte file size limit set below, so the write fails
        // partway.
        server.serve("/qhfile/a.zip", QByteArray(400000, 'x'));
        QTemporaryDir dir;
        Download download;
        QSignalSpy finished(&download, &Download::finished);
        // The file may grow to 100 kB only, as on a disk that is nearly full.
        rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 100000;
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignored, the
        // write fails with EFBIG instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        // The limit covers the whole wait because the writes happen inside the event loop.
        setrlimit(RLIMIT_FSIZE, &small);
        download.start(QUrl(server.folder() + "a.zip"), dir.filePath("a.zip"));
        const bool ended = finished.wait(5000);
        // Limit and signal handling are restored before any check, so a failing QVERIFY cannot
        // leave them in place.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        QVERIFY(ended);
        QCOMPARE(download.result(), Download::Result::Failed);
        QVERIFY2(download.reason().contains("磁盘已满"), qPrintable(download.reason()));
        // The partial file is removed as well, leaving an empty folder.
        QCOMPARE(filesUnder(dir.path()), QStringList());
    }

    void unpackKeepsFoldersAndPermissions()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("a.zip");
        // An executable, a folder and a plain file with the default 0644 mode.
        writeZip(zip, {{"revizevar.exe", "#!/bin/sh\n", 0755}, {"doc/", {}, 0755}, {"doc/readme.txt", "hello"}});
        const QString target = dir.filePath("programs");
        QDir().mkpath(target);
        // An existing program of the same name must be replaced.
        writeFile(target + "/revizevar.exe", "old program");
        QVERIFY(help::unpack(zip, target).ok());
        // filesUnder lists files only, so the folder shows through readme.txt.
        QCOMPARE(filesUnder(target), (QStringList{"doc/readme.txt", "revizevar.exe"}));
        QCOMPARE(fileBytes(target + "/revizevar.exe"), QByteArray("#!/bin/sh\n"));
        QCOMPARE(fileBytes(target + "/doc/readme.txt"), QByteArray("hello"));
        // The execute bit comes from the archive's mode: 0755 gives an executable, 0644 does not.
        QVERIFY(QFileInfo(target + "/revizevar.exe").isExecutable());
        QVERIFY(!QFileInfo(target + "/doc/readme.txt").isExecutable());
    }

    // An archive with one entry that would land outside the folder is refused as a whole.
    void unpackRefusesEntriesOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("..") << "../outside.txt";
        QTest::newRow(".. inside a path") << "doc/../../outside.txt";
        QTest::newRow("absolute") << "/tmp/tolva-outside.txt";
        QTest::newRow("backslashes") << "doc\\..\\..\\outside.txt";
        QTest::newRow("drive") << "C:/Windows/evil.exe";
        // The ledger's name is refused at the top of the folder.
        QTest::newRow("the ledger") << "tolva.db";
        // Also refused in upper case and inside a folder.
        QTest::newRow("a journal in a folder") << "doc/TOLVA.DB-WAL";
    }
    void unpackRefusesEntriesOutsideTheFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString zip = dir.filePath("a.zip");
        // A harmless entry comes first, so the refusal must happen before any entry is written.
        writeZip(zip, {{"first.txt", "written first?"}, {name, "evil"}});
        const QString target = dir.filePath("programs");
        const Outcome o = help::unpack(zip, target);
        QVERIFY(!o.ok());
        QVERIFY(o.message().startsWith("下载文件失败！"));
        QVERIFY(o.message().contains(name));
        // Even the programs folder is not created when the archive is refused.
        QCOMPARE(filesUnder(dir.path()), QStringList{"a.zip"});
        // Covers the absolute row, which would write outside the temporary folders.
        QVERIFY(!QFile::exists("/tmp/tolva-outside.txt"));
    }

    // An archive goes in whole or not at all: one that fails on its way, or would not fit on the
    // disk, leaves the folder as it was.
    void unpackGoesInWholeOrNotAtAll_data()
    {
        QTest::addColumn<qint64>("stated");
        QTest::addColumn<QString>("reason");
        // The entry states 10 bytes but holds 5000, so it outgrows its stated size while being
        // written.
        QTest::newRow("larger than it says") << qint64(10) << "大小";
        // 1 << 50 bytes is a pebibyte, more than any disk the tests run on.
        QTest::newRow("larger than the disk") << (qint64(1) << 50) << "磁盘空间不足";
    }
    void unpackGoesInWholeOrNotAtAll()
    {
        QFETCH(qint64, stated);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString zip = dir.filePath("a.zip");
        // ZipBuilder lets an entry's stated size differ from its data, which both rows need.
        writeFile(zip, ZipBuilder()
                           .add("revizevar.exe", "new program", 0100755)
                           .add({"doc/manual.txt", QByteArray(5000, 'm'), 0100644, stated})
                           .bytes());
        const QString target = dir.filePath("programs");
        QDir().mkpath(target);
        writeFile(target + "/revizevar.exe", "old program");
        const Outcome o = help::unpack(zip, target);
        QVERIFY(!o.ok());
        QVERIFY2(o.message().contains(reason), qPrintable(o.message()));
        // The old program survives with its content, and no hidden leftovers remain in the folder.
        QCOMPARE(filesUnder(target), QStringList{"revizevar.exe"});
        QCOMPARE(fileBytes(target + "/revizevar.exe"), QByteArray("old program"));
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"revizevar.exe"});
    }

    // A link already in the folder is replaced, never written through; the files get the
    // permissions of the person's umask, the archive giving only whether a file is a program.
    void unpackReplacesLinksAndTakesPermissionsFromTheUmask()
    {
        QTemporaryDir dir, elsewhere;
        const QString victim = elsewhere.filePath("victim");
        writeFile(victim, "not yours");
        const QString target = dir.filePath("programs");
        QDir().mkpath(target);
        // The program's name starts as a link to a file outside the folder, which must stay
        // untouched.
        QVERIFY(QFile::link(victim, target + "/revizevar.exe"));
        const QString zip = dir.filePath("a.zip");
        writeFile(zip, ZipBuilder().add("revizevar.exe", "new program", 0100777).add("readme.txt", "hello", 0100666).bytes());
        // umask 027 clears group write and all bits for others: 0777 & ~027 gives 0750, 0666 &
        // ~027 gives 0640.
        const mode_t mask = umask(027);
        const Outcome o = help::unpack(zip, target);
        // Restored at once, so the test's mask does not reach later tests.
        umask(mask);
        QVERIFY2(o.ok(), qPrintable(o.message()));
        QCOMPARE(fileBytes(victim), QByteArray("not yours"));
        QVERIFY(!QFileInfo(target + "/revizevar.exe").isSymLink());
        QCOMPARE(fileBytes(target + "/revizevar.exe"), QByteArray("new program"));
        const auto mode = [](const QString &path) {
            struct stat st;
            // lstat examines a link itself rather than its target, so a left-over link would not
            // pass as the file.
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        // The archive's 0777 and 0666 are not copied; only the execute bit decides, and the umask
        // the rest.
        QCOMPARE(mode(target + "/revizevar.exe"), 0750);
        QCOMPARE(mode(target + "/readme.txt"), 0640);
    }

    void unpackRefusesALinkAndABrokenArchive()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("a.zip");
        // Mode 0 stores no attributes; the entry's data would be a link's target.
        writeZip(zip, {{"link", "/etc/passwd", 0}});
        // A link entry: the mode's file type says so.
        {
            int error = 0;
            zip_t *z = zip_open(QFile::encodeName(zip).constData(), 0, &error);
            // Entry 0 is marked as a symbolic link through the file type 0120000.
            zip_file_set_external_attributes(z, 0, 0, ZIP_OPSYS_UNIX, (0120000 | 0777) << 16);
            zip_close(z);
        }
        // The target folder "t" does not exist beforehand.
        QVERIFY(!help::unpack(zip, dir.filePath("t")).ok());
        // The archive is overwritten with bytes that are not a ZIP file at all.
        writeFile(zip, "not a zip");
        QVERIFY(!help::unpack(zip, dir.filePath("t")).ok());
        // The link entry never appears, from either attempt.
        QVERIFY(!QFile::exists(dir.filePath("t/link")));
    }

    void updateFetchesUnpacksNotesTheProgramAndEnds()
    {
        Setup s;
        // The script's marker is /dev/null so running it leaves no file; tolva.new checks that
        // every entry lands.
        s.publish("revizevar.zip", zipBytes({{"revizevar.exe", script("/dev/null"), 0755}, {"tolva.new", "new"}}));
        // Held by unique_ptr so the window can be destroyed mid-test to check that its download
        // folder goes with it.
        auto w = std::make_unique<Trevizevar1>(*s.f.context, nullptr, &s.desktop);
        // The key has to be trusted before the click, which fetches and verifies at once.
        s.trust(*w);
        w->show();
        button(*w, "BitBtn1")->click();
        // A successful update shows no message.
        QCOMPARE(s.f.ui.log.size(), 0);
        QCOMPARE(filesUnder(s.programs.path()), (QStringList{"revizevar.exe", "tolva.new"}));
        // Downloads never sit in the data folder, and leave with the window.
        QCOMPARE(filesUnder(s.f.dir.path()), QStringList());
        // The window's download folder is derived from where it would put the archive.
        const QString downloads = QFileInfo(w->working("revizevar.zip")).absolutePath();
        QVERIFY(!downloads.startsWith(s.f.dir.path()));
        QVERIFY(QFileInfo(downloads).isDir());
        w.reset();
        // After the window is gone its download folder no longer exists.
        QVERIFY(!QFileInfo::exists(downloads));
        // The store and the settings both record the same program name.
        QCOMPARE(s.qhsoftnow().toString(), QString("tst_help"));
        QCOMPARE(s.f.context->settings().text("qhsoftnow"), QString("tst_help"));
        // The program asked to end is exactly the freshly unpacked one, by full path.
        QCOMPARE(s.desktop.ended, QStringList{s.program("revizevar.exe")});
    }

    // Where the program runs in its own folder, an update that carries a ledger is refused as a
    // whole: the open ledger stays, nothing of the archive is written.
    void updateNeverReplacesTheLedger()
    {
        Setup s;
        // The program folder is the data folder, where the ledger lives.
        s.desktop.folder = s.f.dir.path();
        // A row that only the current ledger holds, so a swapped ledger would show.
        s.f.store->exec("insert into sp2 (khm, numa, jz) values ('客户', 'MINE', '否')");
        // Snapshot of the ledger's bytes before the update.
        const QByteArray ledger = fileBytes(s.working("tolva.db"));
        s.publish("revizevar.zip", zipBytes({{"revizevar.exe", "x", 0755}, {"tolva.db", "an empty ledger"}}));
        Trevizevar1 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();
        button(w, "BitBtn1")->click();
        // Exactly one message: the refusal.
        QCOMPARE(s.f.ui.log.size(), 1);
        QVERIFY2(s.f.ui.log[0].text.startsWith("下载文件失败！"), qPrintable(s.f.ui.log[0].text));
        QVERIFY(s.desktop.ended.isEmpty());
        // The program entry, which was acceptable, is not written either.
        QVERIFY(!QFile::exists(s.working("revizevar.exe")));
        QCOMPARE(fileBytes(s.working("tolva.db")), ledger);
        QCOMPARE(s.f.store->scalar("select numa from sp2").toString(), QString("MINE"));
    }

    // An archive whose signature does not verify under the maker's key is not unpacked, nor its
    // program started: the program keeps running, and neither file is kept.
    void updateRefusesWhatTheMakerDidNotSign_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::newRow("none published") << "none";
        QTest::newRow("made with another key") << "other key";
        QTest::newRow("of another archive") << "other archive";
        // 63 bytes, one short of an Ed25519 signature.
        QTest::newRow("cut short") << "short";
    }
    void updateRefusesWhatTheMakerDidNotSign()
    {
        QFETCH(QString, signature);
        Setup s;
        const QByteArray zip = zipBytes({{"revizevar.exe", script("/dev/null"), 0755}});
        // Archive and size are always served; the "none" row serves no .sig, which then answers
        // 404.
        s.server.serve("/qhfile/revizevar.zip", zip);
        s.server.serve("/qhfile/revizevar.zip.size", QByteArray::number(zip.size()));
        Signer stranger;
        if (signature == "other key")
            s.server.serve("/qhfile/revizevar.zip.sig", stranger.sign(zip));
        else if (signature == "other archive")
            s.server.serve("/qhfile/revizevar.zip.sig", s.maker.sign(zipBytes({{"revizevar.exe", "x", 0755}})));
        else if (signature == "short")
            s.server.serve("/qhfile/revizevar.zip.sig", s.maker.sign(zip).left(63));
        Trevizevar1 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();
        button(w, "BitBtn1")->click();
        QCOMPARE(s.f.ui.log.size(), 1);
        if (signature == "none") {
            // With no signature at all, the window's general failure text is shown; a bad one gets
            // the download-failure text naming the signature.
            QCOMPARE(s.f.ui.log[0].text, Trevizevar1::failure());
        } else {
            QVERIFY2(s.f.ui.log[0].text.startsWith("下载文件失败！"), qPrintable(s.f.ui.log[0].text));
            QVERIFY2(s.f.ui.log[0].text.contains("签名"), qPrintable(s.f.ui.log[0].text));
        }
        QVERIFY(s.desktop.ended.isEmpty());
        QVERIFY(s.qhsoftnow().isNull());
        // Neither the program folder nor the data folder keeps the archive or its contents.
        QCOMPARE(filesUnder(s.programs.path()), QStringList());
        QCOMPARE(filesUnder(s.f.dir.path()), QStringList());
    }

    // A failed fetch shows the update's message and changes nothing: the program keeps running.
    void updateFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        // The same text for each network-side failure, from refused connections to a size that
        // does not match.
        const QString network = "连接服务器失败,无法下载升级文件,\n请检查您是否可以连接internet！或者升级文件不存在!";
        QTest::newRow("missing (404)") << "404" << network;
        QTest::newRow("connection refused") << "refused" << network;
        QTest::newRow("no size published") << "no size" << network;
        QTest::newRow("larger than published") << "larger" << network;
        QTest::newRow("a full disk") << "disk" << "磁盘已满或无法写入，下载的文件没有保存。";
        QTest::newRow("entry outside the folder") << "zip" << "下载文件失败！";
    }
    void updateFailures()
    {
        QFETCH(QString, how);
        QFETCH(QString, said);
        Setup s;
        // ../evil.exe makes the archive fail to unpack even when it downloads.
        const QByteArray zip = zipBytes({{"revizevar.exe", "x"}, {"../evil.exe", "x"}});
        // Stopped before the window exists, so every request is refused.
        if (how == "refused")
            s.server.stop();
        // Published for three rows; "larger" and "disk" then replace parts of it.
        if (how == "zip" || how == "larger" || how == "disk")
            s.publish("revizevar.zip", zip);
        if (how == "no size")
            s.server.serve("/qhfile/revizevar.zip", zip);
        // A size one byte smaller than the archive, replacing the published one.
        if (how == "larger")
            s.server.serve("/qhfile/revizevar.zip.size", QByteArray::number(zip.size() - 1));
        if (how == "disk") {
            // A 400000-byte archive with its size, above the 100000-byte limit; its signature
            // still covers the small archive.
            s.server.serve("/qhfile/revizevar.zip", QByteArray(400000, 'x'));
            s.server.serve("/qhfile/revizevar.zip.size", "400000");
        }
        Trevizevar1 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();
        {
            // The disk holds 100 kB more only: the size arrives, the archive does not.
            rlimit old;
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            small.rlim_cur = 100000;
            // The signal is ignored in every row, the limit applied only for "disk".
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            if (how == "disk")
                setrlimit(RLIMIT_FSIZE, &small);
            // The click has to finish the fetch before returning, since the messages are checked
            // right after.
            button(w, "BitBtn1")->click();
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previous);
        }
        QCOMPARE(s.f.ui.log.size(), 1);
        QCOMPARE(s.f.ui.log[0].caption, QString("智能升级"));
        QVERIFY2(s.f.ui.log[0].text.startsWith(said), qPrintable(s.f.ui.log[0].text));
        QVERIFY(s.qhsoftnow().isNull());
        QVERIFY(s.desktop.ended.isEmpty());
        QCOMPARE(filesUnder(s.programs.path()), QStringList());
        QCOMPARE(filesUnder(s.f.dir.path()), QStringList());
        // The third status panel shows something after a failure.
        QVERIFY(!w.findChild<QStatusBar *>("StatusBar1")->findChildren<ElidedLabel *>()[2]->fullText().isEmpty());
    }

    // Installed by the package manager, the update leaves the program to it: it says so and fetches,
    // unpacks, notes and ends nothing. The demonstration still arrives and starts, in the user's own
    // folder, as the program's folder belongs to the system.
    void packageManagedInstallation()
    {
        // A desktop owned by the package manager, whose program folder is the real one derived
        // below.
        struct Packaged : TestDesktop {
            bool packageManaged() const override { return true; }
            QString programFolder() const override { return help::DesktopSeam::programFolder(); }
        };
        Setup s;
        QTemporaryDir home;
        // The data home is redirected to a temporary folder so the real program folder lands
        // inside it; the guard unsets it on any exit.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
        Packaged desktop;
        // Served without size or signature; no request proves it is never fetched.
        s.server.serve("/qhfile/revizevar.zip", zipBytes({{"revizevar.exe", script("/dev/null"), 0755}}));
        Trevizevar1 update(*s.f.context, nullptr, &desktop);
        update.show();
        button(update, "BitBtn1")->click();
        QCOMPARE(s.f.ui.log.size(), 1);
        QCOMPARE(s.f.ui.log[0].caption, Trevizevar1::title());
        QCOMPARE(s.f.ui.log[0].text, Trevizevar1::byPackageManager());
        QCOMPARE(s.server.requestCount(), 0);
        QVERIFY(desktop.ended.isEmpty());
        QVERIFY(s.qhsoftnow().isNull());

        const QString marker = s.working("started");
        s.publish("tolvaguide_readme.zip", zipBytes({{"tolvaguide_readme.exe", script(marker), 0755}}));
        s.f.ui.clear();
        // Answers the confirmation with yes.
        s.f.ui.answers << true;
        Trevizevar2 guide(*s.f.context, nullptr, &desktop);
        s.trust(guide);
        guide.show();
        button(guide, "BitBtn1")->click();
        // First the question, then the arrival message.
        QCOMPARE(s.f.ui.texts(), (QStringList{Trevizevar2::ask(), Trevizevar2::arrived()}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        // The demonstration's folder lies inside the user's data folder.
        QVERIFY(desktop.programFolder().startsWith(home.path() + "/"));
        // The demonstration is the only file there, in that folder.
        QCOMPARE(filesUnder(home.path()), QStringList{QDir(home.path()).relativeFilePath(desktop.programFolder()) +
                                                      "/tolvaguide_readme.exe"});
    }

    // The package build, and it alone, makes a program that the package manager updates.
    void packageManagedFollowsTheBuild()
    {
        // The real DesktopSeam must report what the build macro says.
        QCOMPARE(help::DesktopSeam().packageManaged(), bool(TOLVA_PACKAGED_BUILD));
    }

    void demonstrationAlreadyPresentStartsWithoutFetching()
    {
        Setup s;
        const QString marker = s.working("started");
        writeFile(s.program("tolvaguide_readme.exe"), script(marker));
        // Owner execute permission lets the script start as a program.
        QFile::setPermissions(s.program("tolvaguide_readme.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Trevizevar2 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();
        button(w, "BitBtn1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        QCOMPARE(s.f.ui.log.size(), 0);
        // An existing demonstration starts without any request to the server.
        QCOMPARE(s.server.requestCount(), 0);
    }

    void demonstrationMissingIsFetchedOnlyWhenWanted()
    {
        Setup s;
        const QString marker = s.working("started");
        s.publish("tolvaguide_readme.zip", zipBytes({{"tolvaguide_readme.exe", script(marker), 0755}}));
        Trevizevar2 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();
        // The first answer is no, so only the question appears.
        s.f.ui.answers << false;
        button(w, "BitBtn1")->click();
        QCOMPARE(s.f.ui.texts(), QStringList{Trevizevar2::ask()});
        QCOMPARE(s.server.requestCount(), 0);

        s.f.ui.clear();
        s.f.ui.answers << true;
        button(w, "BitBtn1")->click();
        // The second click, answered yes, fetches and reports arrival.
        QCOMPARE(s.f.ui.texts(), (QStringList{Trevizevar2::ask(), "下载完成,现在您可以使用带语音的软件操作步骤演示程序！"}));
        QCOMPARE(s.f.ui.log[0].kind, QString("confirm"));
        QCOMPARE(s.f.ui.log[1].caption, QString("提醒您!!"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        // The archive is not left in the data folder.
        QVERIFY(!QFile::exists(s.working("tolvaguide_readme.zip")));
    }

    void demonstrationFetchFailureNamesTheAddress()
    {
        // Nothing is published, so the fetch fails with 404.
        Setup s;
        Trevizevar2 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();
        s.f.ui.answers << true;
        button(w, "BitBtn1")->click();
        QCOMPARE(s.f.ui.texts("message"),
                 QStringList{"连接服务器失败,无法下载演示文件:" + s.server.folder() + "tolvaguide_readme.zip\n" +
                             "请检查您是否可以连接internet！或者演示文件不存在!"});
        QCOMPARE(filesUnder(s.programs.path()), QStringList());
    }

    // "下载最新版本语音演示软件" warns first, refuses while the demonstration runs, and otherwise
    // replaces it with the newest one and starts it.
    void demonstrationUpdate()
    {
        Setup s;
        const QString marker = s.working("started");
        const QString program = s.program("tolvaguide_readme.exe");
        // The old demonstration writes its own marker and, told to stay, keeps running.
        writeFile(program, script(s.working("old"), true));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        s.publish("tolvaguide_readme.zip", zipBytes({{"tolvaguide_readme.exe", script(marker), 0755}}));
        Trevizevar2 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();

        QProcess running;
        // Started by the test with its input a pipe, so it waits on read until killed.
        running.start(program, {});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(s.working("old")), 5000);
        // Button 3 updates the demonstration.
        button(w, "BitBtn3")->click();
        // First the warning, then the refusal because the program is running; nothing is fetched.
        QCOMPARE(s.f.ui.texts(), (QStringList{"如果演示程序正在运行,请先关闭后再升级！", "您需要升级的程序正在使用,请先关闭后再升级！"}));
        QCOMPARE(s.server.requestCount(), 0);
        running.kill();
        running.waitForFinished();
        // Waits until the desktop no longer sees the killed program running.
        QTRY_VERIFY_WITH_TIMEOUT(!s.desktop.running(program), 5000);

        s.f.ui.clear();
        button(w, "BitBtn3")->click();
        QCOMPARE(s.f.ui.texts(), (QStringList{"如果演示程序正在运行,请先关闭后再升级！", "下载完成,现在您可以使用带语音的软件操作步骤演示程序！"}));
        QCOMPARE(fileBytes(program), script(marker));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        // The data folder holds only the two markers, no archive.
        QCOMPARE(filesUnder(s.f.dir.path()), (QStringList{"old", "started"}));
    }

    void demonstrationUpdateRefusesABadArchive()
    {
        Setup s;
        // ../../evil makes unpacking fail after a successful download.
        s.publish("tolvaguide_readme.zip", zipBytes({{"tolvaguide_readme.exe", "x", 0755}, {"../../evil", "x"}}));
        Trevizevar2 w(*s.f.context, nullptr, &s.desktop);
        s.trust(w);
        w.show();
        button(w, "BitBtn3")->click();
        const QStringList texts = s.f.ui.texts();
        // The warning, then the failure.
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[1].startsWith("下载文件失败！"));
        QCOMPARE(filesUnder(s.programs.path()), QStringList());
        QVERIFY(!QFile::exists(s.working("tolvaguide_readme.zip")));
    }

    // The help file goes to the desktop's viewer; without the file or a viewer the built-in help
    // opens and says why.
    void helpFile_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("file and viewer") << true << true << false;
        QTest::newRow("no file") << false << true << true;
        QTest::newRow("no viewer") << true << false << true;
    }
    void helpFile()
    {
        QFETCH(bool, file);
        QFETCH(bool, viewer);
        QFETCH(bool, builtIn);
        Setup s;
        if (file)
            writeFile(s.working("tolvahelp.chm"), "chm");
        s.desktop.viewerExists = viewer;
        // openHelp returns a window only when the built-in help opens; unique_ptr owns it.
        std::unique_ptr<QDialog> window(help::openHelp(*s.f.context, nullptr, s.desktop));
        QCOMPARE(bool(window), builtIn);
        // The document is asked for whenever the file exists, even without a viewer.
        QCOMPARE(s.desktop.documents, file ? QStringList{s.working("tolvahelp.chm")} : QStringList());
        if (builtIn) {
            QCOMPARE(window->objectName(), QString("Thelp"));
            // Without a help file the program's own help is simply the help; a file without a
            // viewer is named.
            QCOMPARE(window->findChild<QLabel *>("note")->text().contains("tolvahelp.chm"), file);
        }
    }

    // The desktop's file associations decide whether the help file has a viewer.
    void viewerKnown_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<bool>("known");
        QTest::newRow("associated") << QByteArray("application/vnd.ms-htmlhelp") << QByteArray("xchm.desktop") << true;
        QTest::newRow("no program") << QByteArray("application/vnd.ms-htmlhelp") << QByteArray() << false;
        QTest::newRow("unknown type") << QByteArray() << QByteArray() << false;
    }
    void viewerKnown()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, program);
        QFETCH(bool, known);
        QTemporaryDir bin;
        writeFile(bin.filePath("xdg-mime"), "#!/bin/sh\n[ \"$2\" = filetype ] && echo '" + type + "'\n[ \"$2\" = default ] && [ \"$3\" = '" +
                                            type + "' ] && echo '" + program + "'\nexit 0\n");
        QFile::setPermissions(bin.filePath("xdg-mime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Prepended to PATH so this script is found before any real one.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
        const bool answer = help::viewerKnown(bin.filePath("tolvahelp.chm"));
        // PATH is restored before the comparison, which could return early.
        qputenv("PATH", path);
        QCOMPARE(answer, known);
    }

    // Every entry of the contents has its page, and links between pages move the contents along.
    void builtInHelpPages()
    {
        Fixture f;
        Thelp w(*f.context);
        w.show();
        auto *contents = w.findChild<QListWidget *>("contents");
        auto *browser = w.findChild<QTextBrowser *>("browser");
        // The contents has more than twenty entries.
        QVERIFY(contents->count() > 20);
        for (int i = 0; i < contents->count(); ++i) {
            contents->setCurrentRow(i);
            // Each page has text, and contains its own title.
            QVERIFY2(!browser->toPlainText().trimmed().isEmpty(), qPrintable(contents->item(i)->text()));
            QVERIFY2(browser->toPlainText().contains(contents->item(i)->text()), qPrintable(contents->item(i)->text()));
        }
        // Page N14 links to the methods page.
        w.showPage("N14");
        QVERIFY(browser->toHtml().contains("methods.html"));
        // Following that link moves the contents to its entry.
        browser->setSource(QUrl("methods.html"));
        QCOMPARE(w.page(), QString("methods"));
        QCOMPARE(contents->currentItem()->text(), QString("三种计算方法"));
        // The worked figures the methods page shows.
        for (const char *figure : {"154.00", "160.00", "164.00"})
            QVERIFY(browser->toPlainText().contains(figure));
        // "返回(&X)" closes the window, also by its key.
        auto *back = w.findChild<QPushButton *>("btn1_exit");
        QCOMPARE(back->text(), QString("返回(&X)"));
        QCOMPARE(back->shortcut(), QKeySequence("Alt+X"));
        back->click();
        QVERIFY(!w.isVisible());
    }

    // Links open the home page or a mail through the desktop and light up under the mouse; they
    // look alike in every window.
    void links()
    {
        Setup s;
        Tsbabout about(*s.f.context);
        Trevizevar1 update(*s.f.context, nullptr, &s.desktop);
        Trevizevar2 guide(*s.f.context, nullptr, &s.desktop);
        struct Case {
            QWidget *window;
            const char *link;
            QString url;
            QColor normal;
            bool emphasis;
        };
        // The home page and mail addresses every window's links open.
        const QString home = "https://www.example.com/", mail = "mailto:service@example.com";
        const QList<Case> cases = {
            {&about, "Label3", home, Qt::blue, true},    {&about, "Label5", mail, Qt::blue, true},
            {&about, "Label12", home, Qt::blue, true},   {&about, "Label14", mail, Qt::blue, true},
            {&update, "Label12", home, Qt::blue, true},  {&update, "Label14", mail, Qt::blue, true},
            {&guide, "Label12", home, Qt::blue, true},   {&guide, "Label14", mail, Qt::blue, true},
        };
        for (const Case &c : cases) {
            c.window->show();
            auto *link = c.window->findChild<LinkLabel *>(c.link);
            const QString what = c.window->objectName() + "." + c.link;
            QVERIFY2(link, qPrintable(what));
            QCOMPARE(link->palette().color(QPalette::WindowText), c.normal);
            // Local, window and screen positions all sit inside the label.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(link, &enter);
            // Hovering turns the link red and emphasises it.
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::red));
            QCOMPARE(link->font().bold(), c.emphasis);
            QCOMPARE(link->font().underline(), c.emphasis);
            // Leaving restores the normal colour and removes the underline.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(link, &leave);
            QCOMPARE(link->palette().color(QPalette::WindowText), c.normal);
            QVERIFY(!link->font().underline());
            // Cleared per case, so each click's opened address is checked alone.
            s.f.ui.opened.clear();
            QTest::mouseClick(link, Qt::LeftButton);
            QCOMPARE(s.f.ui.opened, QList<QUrl>{QUrl(c.url)});
        }
    }

    void windowsShowTheirTexts()
    {
        Setup s;
        Trevizevar1 update(*s.f.context, nullptr, &s.desktop);
        update.show();
        QCOMPARE(update.windowTitle(), QString("青禾软件在线升级(https://www.example.com/)"));
        // fullText gives the panel's whole text, whatever the eliding shows.
        auto panels = update.findChild<QStatusBar *>("StatusBar1")->findChildren<ElidedLabel *>();
        QCOMPARE(panels[0]->fullText(), QString("青禾软件为您服务"));
        QCOMPARE(panels[1]->fullText(), QString("最新信息及软件更新请访问青禾主页:https://www.example.com/"));

        Tsbabout about(*s.f.context);
        QCOMPARE(about.windowTitle(), QString("青禾软件为您服务"));
        QVERIFY(about.findChild<QLabel *>("Label1")->text().endsWith("   V2004.04.23"));
        // The about window carries an image.
        QVERIFY(!about.findChild<QLabel *>("Image1")->pixmap().isNull());
        about.show();
        // Clicking the image closes the window as accepted.
        QTest::mouseClick(about.findChild<QLabel *>("Image1"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }
};

// Creates the application and runs every test slot of TestHelp; the moc include is needed because
// the Q_OBJECT classes are declared in this file.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
