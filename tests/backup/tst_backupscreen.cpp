/*
 * Drives the backup and restore window (Tsbrestor) through a Fixture whose scripted ui answers the
 * save, open and confirm dialogs in the order they are queued, and logs each prompt. Every test
 * clicks btn3, whose action follows the radio buttons. It backs up when the window opens, restores
 * once check1_1 is checked, and also copies photos when check2_1 is checked. Results are checked
 * on the files written, on the store's rows, and on the context's current user and shared result
 * sets after the window closes.
 */
#include "backup/backuprules.h"
#include "backup/backupscreen.h"
#include "screens.h"

#include <QGroupBox>
#include <QProcess>
#include <QRadioButton>
#include "files.h"

#include <QtTest>

using namespace tolva;

namespace {

// Open<Tsbrestor> supplies screen, button and click. This adds radio lookups by object name and
// whether the photo group check2 is visible.
struct Window : Open<Tsbrestor> {
    using Open::Open;
    QRadioButton *radio(const char *name) { return screen.findChild<QRadioButton *>(name); }
    // The photo group is hidden while the store has no photo folder (first test) and shown once
    // the folder holds a file (photosGoBesideTheArchive).
    bool photosShown() { return !screen.findChild<QGroupBox *>("check2")->isHidden(); }
};

} // namespace

class TestBackupScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The proposed name, "x.ZIP" written as x.zip, and Cancel to the overwrite question.
    void backupWritesTheChosenArchive()
    {
        Fixture f;
        f.logIn("管理员");
        QTemporaryDir out;
        Window w(f);
        QVERIFY(!w.photosShown());
        QCOMPARE(w.button("btn3")->text(), QString("备份(&B)"));
        // The save dialog's answer uses an upper-case extension, which the screen writes in lower
        // case.
        f.ui.answers << out.path() + "/x.ZIP";
        w.click("btn3");
        // The first prompt is the save dialog. It proposes a file in the store folder, named after
        // that folder plus the fixture's date digits.
        QCOMPARE(f.ui.log.first().kind, QString("save"));
        QCOMPARE(f.ui.log.first().text,
                 QDir(f.store->folder()).filePath(QFileInfo(f.store->folder()).fileName() + "20040201"));
        QCOMPARE(f.ui.texts("message"), QStringList{"数据已备份完毕！"});
        // Only the lower-case name exists afterwards, so the extension was rewritten rather than a
        // second file being added.
        QVERIFY(QFile::exists(out.path() + "/x.zip"));
        QVERIFY(!QFile::exists(out.path() + "/x.ZIP"));

        // These bytes are compared after the declined overwrite, to show the archive was not
        // rewritten.
        const QByteArray first = fileBytes(out.path() + "/x.zip");
        // This changes the data, so that a rewritten archive would differ from the first one.
        f.store->exec("insert into sp2 (numa) values ('NEW')");
        f.ui.clear();
        // false answers the overwrite question with Cancel.
        f.ui.answers << out.path() + "/x.zip" << false;
        w.click("btn3");
        QCOMPARE(f.ui.texts("confirm"), QStringList{"备份文件已经存在,是否覆盖？？"});
        // A declined overwrite is followed by no completion message.
        QCOMPARE(f.ui.texts("message"), QStringList());
        QCOMPARE(fileBytes(out.path() + "/x.zip"), first);
        // The button is usable again after the cancel.
        QVERIFY(w.button("btn3")->isEnabled());
    }

    // What would refuse or should warn of a restore is said before the clerk lets the archive
    // replace the ledger: a closed period refuses at once; an archive without a password is named.
    void aRestoreSaysWhatItMustBeforeAsking()
    {
        TOLVA_SQLITE_ONLY(); // an archive written by another tool beside the folder's file
        Fixture f;
        f.logIn("管理员");
        QTemporaryDir out;
        QVERIFY(QDir().mkpath(out.path() + "/other"));
        {
            Store other(out.path() + "/other");
            QVERIFY(backup::writeBackup(other, out.path() + "/ours.zip").ok());
        }
        // The external zip tool packs the sibling's tolva.db alone (-j drops the directory, -q
        // silences output) into plain.zip, which has no password.
        QProcess zip;
        zip.setWorkingDirectory(out.path() + "/other");
        zip.start("zip", {"-q", "-j", out.path() + "/plain.zip", "tolva.db"});
        QVERIFY(zip.waitForFinished());
        Window w(f);
        // check1_1 switches btn3 to restore.
        w.radio("check1_1")->setChecked(true);
        // false declines the warning about the unencrypted archive, so nothing is restored.
        f.ui.answers << out.path() + "/plain.zip" << false;
        w.click("btn3");
        QVERIFY2(f.ui.texts("confirm").value(0).startsWith("这个备份文件没有加密"), qPrintable(f.ui.texts().join('|')));
        f.ui.clear();
        // A closing date in srf makes the next restore refuse at once, before any confirmation is
        // asked.
        f.store->exec("update srf set zzrq='2004-01-31'");
        f.ui.answers << out.path() + "/ours.zip";
        w.click("btn3");
        QCOMPARE(f.ui.texts("confirm"), QStringList());
        QVERIFY2(f.ui.texts("message").value(0).contains("账已经结到2004-01-31"), qPrintable(f.ui.texts().join('|')));
    }

    void photosGoBesideTheArchive()
    {
        Fixture f;
        f.logIn("管理员");
        // photoFolder names the photo directory for the store folder. A file in it makes the photo
        // group show.
        const QString phot = backup::photoFolder(f.store->folder());
        QDir().mkpath(phot);
        writeFile(phot + "/a.jpg", "picture");
        QTemporaryDir out;
        Window w(f);
        QVERIFY(w.photosShown());
        // check2_1 asks for the photos to be copied as well.
        w.radio("check2_1")->setChecked(true);
        // Given without an extension, the archive becomes b.zip and the photos go to the folder
        // "bphot" beside it.
        f.ui.answers << out.path() + "/b";
        w.click("btn3");
        QCOMPARE(f.ui.texts("message"), QStringList{"数据已备份完毕！"});
        QCOMPARE(fileBytes(out.path() + "/bphot/a.jpg"), QByteArray("picture"));

        // Restoring brings the archive's photos back in place of the current ones.
        writeFile(phot + "/a.jpg", "changed");
        writeFile(phot + "/later.jpg", "later");
        w.radio("check1_1")->setChecked(true);
        QCOMPARE(w.button("btn3")->text(), QString("恢复(&R)"));
        f.ui.clear();
        // true confirms the restore's overwrite question.
        f.ui.answers << out.path() + "/b.zip" << true;
        w.click("btn3");
        QCOMPARE(f.ui.texts("message"), QStringList{"数据已恢复完毕！"});
        // later.jpg is gone, so the photo folder is replaced rather than merged.
        QCOMPARE(QDir(phot).entryList(QDir::Files), QStringList{"a.jpg"});
        QCOMPARE(fileBytes(phot + "/a.jpg"), QByteArray("picture"));

        // Without the photo copy beside the archive the current photos stay.
        QVERIFY(QDir(out.path() + "/bphot").removeRecursively());
        f.ui.clear();
        f.ui.answers << out.path() + "/b.zip" << true;
        w.click("btn3");
        // Two messages appear, the first about the missing photo folder. The photos restored
        // earlier stay as they are.
        QCOMPARE(f.ui.texts("message").size(), 2);
        QVERIFY(f.ui.texts("message").first().startsWith("找不到图片文件夹"));
        QCOMPARE(fileBytes(phot + "/a.jpg"), QByteArray("picture"));
    }

    // While the window is open the shared result sets are closed; closing it looks the user up
    // again by name in the restored sbpass, so a restored right counts at once, and a name the
    // restored table lacks leaves no current user.
    void restoreChangesTheCurrentUsersRight()
    {
        Fixture f;
        QTemporaryDir out;
        // The administrator holds the entry right when right.zip is written, so the archive keeps
        // that right.
        f.store->exec("update sbpass set popedoma='录入' where namea='管理员'");
        f.logIn("管理员");
        {
            Window w(f);
            // A backup asks only the save dialog, so one answer is queued.
            f.ui.answers << out.path() + "/right.zip";
            w.click("btn3");
            w.click("btn_close");
        }
        // After the backup, the management right and an extra sp2 row are added. The restore must
        // undo both.
        f.store->exec("update sbpass set popedoma='管理' where namea='管理员'");
        f.store->exec("insert into sp2 (numa) values ('AFTER')");
        f.logIn("管理员");
        // The management right does not allow editing.
        QVERIFY(!f.context->mayEdit());

        {
            Window w(f);
            QVERIFY(!f.context->currentUser().isOpen());
            QVERIFY(!f.context->settings().isOpen());
            QVERIFY(!f.context->titles().isOpen());
            // The screen remembers the logged-in name, to look it up again on closing.
            QCOMPARE(w.screen.savedUser(), QString("管理员"));
            w.radio("check1_1")->setChecked(true);
            f.ui.clear();
            // A wrong archive first: refused, nothing changed.
            writeFile(out.path() + "/junk.zip", "no archive");
            f.ui.answers << out.path() + "/junk.zip" << true;
            w.click("btn3");
            // A single failure message appears, and sp2 still holds the row added after the
            // backup.
            QCOMPARE(f.ui.texts("message").size(), 1);
            QVERIFY(f.ui.texts("message").first().startsWith("数据恢复失败！"));
            QCOMPARE(f.store->select("select * from sp2").rows.size(), 1);

            f.ui.clear();
            f.ui.answers << out.path() + "/right.zip" << true;
            {
                // Setting the archive's modification time fixes the backup time that the
                // confirmation reads from it.
                QFile archive(out.path() + "/right.zip");
                QVERIFY(archive.open(QIODevice::ReadWrite));
                QVERIFY(archive.setFileTime(QDateTime(QDate(2026, 12, 10), QTime(20, 17, 36)),
                                            QFileDevice::FileModificationTime));
            }
            w.click("btn3");
            QCOMPARE(f.ui.texts("confirm").first(),
                     QString("您现在恢复的是[2026年12月10日 20:17]备份的数据，\n系统将覆盖当前数据，是否确定？"));
            QCOMPARE(f.ui.texts("message"), QStringList{"数据已恢复完毕！"});
            w.click("btn_close");
        }
        // Closing looked the user up again in the restored sbpass, whose entry right allows
        // editing.
        QVERIFY(f.context->mayEdit());
        QVERIFY(f.context->settings().isOpen() && !f.context->settings().isEmpty());
        QVERIFY(f.context->titles().isOpen() && !f.context->titles().isEmpty());
        // The restored sp2 has no rows, so the row added after the backup is gone.
        QCOMPARE(f.store->select("select * from sp2").rows.size(), 0);

        // An archive without the user: no current row, no editing.
        f.store->exec("delete from sbpass where namea='管理员'");
        {
            Window w(f);
            f.ui.clear();
            f.ui.answers << out.path() + "/gone.zip";
            w.click("btn3");
            w.click("btn_close");
        }
        // The administrator is put back so the login works. The restore then brings in a table
        // without that name.
        f.store->exec("insert into sbpass (namea, passa, popedoma) values ('管理员', '1', '录入')");
        f.logIn("管理员");
        {
            Window w(f);
            w.radio("check1_1")->setChecked(true);
            f.ui.clear();
            f.ui.answers << out.path() + "/gone.zip" << true;
            w.click("btn3");
            w.screen.close(); // the close box runs the same steps
        }
        // currentUser is open but has no row, so editing is off.
        QVERIFY(f.context->currentUser().isOpen());
        QVERIFY(f.context->currentUser().isEmpty());
        QVERIFY(!f.context->mayEdit());
    }

    // backupAtClose writes one daily backup only after a login. Before that the daily folder is
    // not even created. Neither call shows any dialog.
    void dailyBackupAtCloseOnlyAfterALogin()
    {
        Fixture f;
        backupAtClose(*f.context);
        QVERIFY(!QFileInfo::exists(backup::dailyFolder(f.store->folder())));
        f.logIn("管理员");
        backupAtClose(*f.context);
        QCOMPARE(QDir(backup::dailyFolder(f.store->folder())).entryList(QDir::Files).size(), 1);
        QCOMPARE(f.ui.log.size(), 0);
    }
};

QTEST_MAIN(TestBackupScreen)
#include "tst_backupscreen.moc"
