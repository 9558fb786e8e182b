#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The program file as a yard starts it: --version answers without a window or a data folder; the
// program works on the folder it is started in, or, started from the menu, on the user's own in his
// documents folder.
class TestProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versionAnswersWithoutAWindowOrAFolder()
    {
        QTemporaryDir dir;
        QProcess program;
        program.setWorkingDirectory(dir.path());
        // No window system at all: a window, even a splash, would end the program with an error.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        program.setProcessEnvironment(env);
        program.start(TOLVA_PROGRAM, {"--version"});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.readAllStandardError(), QByteArray());
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), QByteArray("tolva " TOLVA_VERSION "\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // What the program does not know it refuses with the usage, before any file is made, and
    // without a screen: nothing is opened, nothing written.
    void commandLineRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says"); // on stdout when the code is 0, else on stderr
        QTest::newRow("help") << QStringList{"--help"} << 0 << "用法：tolva";
        QTest::newRow("h") << QStringList{"-h"} << 0 << "--statement-all --pdf-folder";
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << 1 << "不认识的参数 --bogus";
        QTest::newRow("a misspelled mode") << QStringList{"--statment", "HT00001"} << 1 << "不认识的参数 --statment";
        QTest::newRow("a word") << QStringList{"statement"} << 1 << "不认识的参数 statement";
        QTest::newRow("the version and more") << QStringList{"--version", "--bogus"} << 1 << "--version 不能和其他参数一起用";
        QTest::newRow("an option twice") << QStringList{"--backup", "a.zip", "--backup", "b.zip"} << 1
                                         << "参数 --backup 给了不止一次";
        QTest::newRow("the server twice") << QStringList{"--database", "postgresql://a/b", "--database", "postgresql://c/d"}
                                          << 1 << "参数 --database 给了不止一次";
        QTest::newRow("the menu's option twice") << QStringList{"--desktop", "--desktop"} << 1 << "--desktop 给了不止一次";
        QTest::newRow("a window without a screen") << QStringList() << 1 << "没有可以显示窗口的桌面";
    }
    void commandLineRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            env.remove(name);
        program.setProcessEnvironment(env);
        program.start(TOLVA_PROGRAM, arguments);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitCode(), code);
        QVERIFY2((code == 0 ? out : err).contains(says), qPrintable(out + err));
        QVERIFY2(!err.contains("XDG_RUNTIME_DIR"), qPrintable(err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void dataFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("userDirs"); // the desktop's names of the user's folders
        QTest::addColumn<QString>("folder");      // under the temporary root
        QTest::newRow("from a terminal") << QStringList() << QByteArray() << "start";
        QTest::newRow("from the menu") << QStringList{"--desktop"} << QByteArray() << "home/Documents/租赁数据";
        QTest::newRow("from the menu, documents named by the desktop")
            << QStringList{"--desktop"} << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n") << "home/文档/租赁数据";
    }
    void dataFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, folder);
        QTemporaryDir root;
        const QDir r(root.path());
        QVERIFY(r.mkpath("start") && r.mkpath("home/.config"));
        if (!userDirs.isEmpty()) {
            QFile dirs(r.filePath("home/.config/user-dirs.dirs"));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write(userDirs);
        }
        QProcess program;
        program.setWorkingDirectory(r.filePath("start"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", r.filePath("home"));
        env.insert("XDG_CONFIG_HOME", r.filePath("home/.config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(TOLVA_PROGRAM, arguments);
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        // The login waits for a user once the folder's tables and lock are there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(r.filePath(folder + "/tolva.db")) &&
                                     QFile::exists(r.filePath(folder + "/tolva.lock")),
                                 20000);
        QCOMPARE(program.state(), QProcess::Running);
        for (const QString &other : {QString("start"), QString("home/Documents/租赁数据"), QString("home/文档/租赁数据")})
            if (other != folder)
                QVERIFY2(!QFile::exists(r.filePath(other + "/tolva.db")), qPrintable(other));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
