/*
 * Reads, writes and unpacks ZIP archives through libzip, and turns every library or system failure
 * into a ZipError worded for the clerk. ZipReader opens the archive once and reads each entry's
 * name, sizes and stored mode in its constructor. Its read() streams one entry, and both verify()
 * and extract() build on it. unpackZip chains these steps: it refuses unsafe or unwanted names,
 * extracts everything into a fresh staging WorkFolder inside the target, and then install() moves
 * the files into place, keeping the files it replaces aside so that a failure half-way can put
 * them back. writeZip builds an archive in an OutputFile's temporary and commits it only after
 * libzip has closed it.
 */
#include "zip.h"

#include "journal.h"
#include "outputfile.h"
#include "reason.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tolva {

namespace fs = std::filesystem;

namespace {

// The number of bytes asked of zip_fread per call (65536), so memory use stays fixed however large
// the entry is.
constexpr qint64 Chunk = 1 << 16;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Builds the path from UTF-16 text rather than from the local 8-bit encoding.
fs::path fsPath(const QString &path)
{
    return fs::path(path.toStdU16String());
}

// Errors of the generic or system category carry a system error number and get the program's own
// wording through systemReason; any other category falls back to the library's message text.
QString codeReason(const std::error_code &ec)
{
    return ec.category() == std::generic_category() || ec.category() == std::system_category()
               ? tolva::systemReason(ec.value())
               : QString::fromLocal8Bit(ec.message().c_str());
}

// libzip's reason in the program's words; its own text goes to the log.
QString reason(const zip_error_t *error)
{
    zip_error_t *e = const_cast<zip_error_t *>(error);
    // Only an error of the system kind carries a system number in its second code. For any other
    // kind 0 is kept, and the cases below read 0 as "no system text".
    const int system = zip_error_system_type(e) == ZIP_ET_SYS ? zip_error_code_system(e) : 0;
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_OK:
        return QString();
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("密码不对");
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
        // A wrong password passes the traditional encryption's one-byte check once in 256 times;
        // the data it gives then fails to unpack or to match its checksum.
        return QStringLiteral("密码不对或文件已损坏");
    case ZIP_ER_NOZIP:
        return QStringLiteral("不是 ZIP 文件");
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EOF:
        return QStringLiteral("文件已损坏或不完整");
    case ZIP_ER_READ:
        // With a system number this is worded as a disk read failure. Without one, the archive
        // itself ran short or is broken.
        return system ? QStringLiteral("无法读取：") + systemReason(system) : QStringLiteral("文件已损坏或不完整");
    case ZIP_ER_NOENT:
        return QStringLiteral("文件不存在");
    case ZIP_ER_EXISTS:
        return QStringLiteral("文件已存在");
    case ZIP_ER_OPEN:
        return QStringLiteral("无法打开：") + systemReason(system);
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
        // Every step of putting the finished archive on disk shares one wording. With no system
        // number, the text offers the two likely causes as a question.
        return QStringLiteral("无法写入：") + (system ? systemReason(system) : QStringLiteral("磁盘已满或没有写入权限？"));
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足");
    // Any other code gets a numbered generic text for the clerk. libzip's own description goes
    // only to the journal, paired with that same text so the two can be matched.
    default: {
        const QString told = QStringLiteral("ZIP 文件处理出错（%1）").arg(zip_error_code_zip(error));
        journal::write(told, QString::fromLocal8Bit(zip_error_strerror(e)));
        return told;
    }
    }
}

// zip_open reports a failure only as a bare code, so a temporary zip_error_t is built from it to
// reuse reason(), and it is released before returning.
QString reasonOfCode(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString why = reason(&error);
    zip_error_fini(&error);
    return why;
}

// The Unix mode stored with an entry; 0 when the archive was made where there is none.
quint32 storedMode(zip_t *z, zip_uint64_t i)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The high 16 bits of the external attributes hold a Unix mode only when the creating system
    // is Unix. A failed lookup also gives 0, so such an entry later counts as a plain file that is
    // not a program.
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return 0;
    return quint32(attributes >> 16);
}

QString sizeText(qint64 bytes)
{
    // Sizes in powers of 1024 with one decimal, formatted for the Chinese locale.
    return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}


// The staging folders of unpacking; the process id tells whose they are.
const QString Staging = QStringLiteral(".tolva-unpack-");

void removeStaleStaging(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({Staging + QLatin1Char('*')},
                                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A staging name is the prefix, the creator's pid, a dash and QTemporaryDir's random
        // suffix, so ".tolva-unpack-4812-aB3xYz" gives pid 4812. A folder whose process is no
        // longer running is left from a killed run and is removed with all it holds.
        const qint64 pid = name.mid(Staging.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
        if (!processRunning(pid))
            WorkFolder::remove(dir.filePath(name));
    }
}

// Moves the tree of `from` into `to` over what is there, as described at unpackZip; the replaced
// files wait in `kept` so that a failure half-way puts them back.
QStringList install(const QString &from, const QString &to, const QString &kept)
{
    QStringList folders, files;
    const QDir source(from);
    // Collects every entry of the extracted tree as a path relative to `from`, split into folders
    // and files.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        (it.fileInfo().isDir() ? folders : files) << source.relativeFilePath(path);
    }
    folders.sort(); // a folder before what it holds
    // Files are sorted too, so the order of the moves, and the numbered names the originals are
    // kept under, follow path order.
    files.sort();

    const QDir target(to);
    const auto refused = [&](const QString &name, const QString &why) {
        return ZipError(QStringLiteral("“%1”%2，没有解压。").arg(native(target.filePath(name)), why));
    };
    // Every conflict is checked before anything in the target changes. A link, or anything but a
    // folder, where the archive needs a folder refuses the whole archive, so nothing is ever made
    // through a link.
    for (const QString &name : folders) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(fsPath(target.filePath(name)), ec);
        if (fs::is_symlink(st))
            throw refused(name, QStringLiteral("是链接，压缩文件要在这里放文件夹"));
        if (fs::exists(st) && !fs::is_directory(st))
            throw refused(name, QStringLiteral("是文件，压缩文件要在这里放文件夹"));
    }
    // A folder where the archive has a file also refuses the archive. An existing file or link
    // there is not refused; it is replaced below.
    for (const QString &name : files) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(fsPath(target.filePath(name)), ec);
        if (fs::is_directory(st))
            throw refused(name, QStringLiteral("是文件夹，压缩文件要在这里放文件"));
    }

    // Missing folders are made in sorted order, parents first; a folder already there is reused.
    for (const QString &name : folders)
        if (!QFileInfo(target.filePath(name)).isDir() && !target.mkdir(name))
            throw refused(name, QStringLiteral("无法建立"));

    struct Moved {
        fs::path target, kept; // kept empty: nothing was there
    };
    QVector<Moved> moved;
    // Walks the moves backwards, removing each newly placed file or renaming its kept original
    // back. Failures to restore are collected rather than thrown, so every move still gets its
    // attempt.
    const auto undo = [&]() {
        QStringList failed;
        for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
            std::error_code ec;
            if (m->kept.empty())
                fs::remove(m->target, ec);
            else
                fs::rename(m->kept, m->target, ec);
            if (ec)
                failed << QStringLiteral("无法放回 %1：%2")
                              .arg(native(QString::fromStdU16String(m->target.u16string())), codeReason(ec));
        }
        return failed;
    };
    // Each file takes two renames. Anything already at the name, judged without following a link,
    // is first moved aside into `kept`, and then the staged file takes the name. Both renames stay
    // inside `to`, where the staging folder lives.
    for (int i = 0; i < files.size(); ++i) {
        const QString &name = files[i];
        Moved m{fsPath(target.filePath(name)), {}};
        std::error_code ec;
        if (fs::exists(fs::symlink_status(m.target, ec))) {
            // Originals are kept under the file's index (the third file's original becomes "2"),
            // so originals with the same name from different folders never clash.
            m.kept = fsPath(QDir(kept).filePath(QString::number(i)));
            fs::rename(m.target, m.kept, ec);
            // If moving the original aside fails, this file has not changed yet. undo() restores
            // the earlier files, and any restore that fails is added to the message, one per line.
            if (ec) {
                const QString why = codeReason(ec);
                const QStringList failed = undo();
                throw ZipError(QStringLiteral("无法替换“%1”：%2").arg(native(target.filePath(name)), why) +
                               (failed.isEmpty() ? QString() : QLatin1Char('\n') + failed.join(QLatin1Char('\n'))));
            }
        }
        fs::rename(fsPath(source.filePath(name)), m.target, ec);
        // This file is not in `moved` yet, so its own original is renamed back here first, and
        // then the earlier files are undone.
        if (ec) {
            const QString why = codeReason(ec);
            std::error_code ignored;
            if (!m.kept.empty())
                fs::rename(m.kept, m.target, ignored);
            const QStringList failed = undo();
            throw ZipError(QStringLiteral("无法放入“%1”：%2").arg(native(target.filePath(name)), why) +
                           (failed.isEmpty() ? QString() : QLatin1Char('\n') + failed.join(QLatin1Char('\n'))));
        }
        // A move is recorded only after both renames succeed, so undo() never handles a file whose
        // own failure was dealt with above.
        moved.append(m);
    }
    // Returns only the files, as paths relative to the target, which are the names the archive
    // gave them.
    return files;
}

} // namespace

QString unsafeEntry(const ZipEntry &entry)
{
    const QString &name = entry.name;
    // Links and special entries are refused on their stored mode before the name is looked at.
    if (entry.link)
        return QStringLiteral("是链接");
    if (entry.special)
        return QStringLiteral("不是普通的文件");
    QString path = name;
    // One trailing slash marks a folder and is dropped, so "a/" becomes "a". A lone "/" becomes
    // empty and is refused as nameless.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return QStringLiteral("没有名字");
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return QStringLiteral("是绝对路径");
    // A colon covers drive letters and any other use of it. Codes below 32, and 127, are the ASCII
    // control characters.
    for (const QChar c : path) {
        if (c == QLatin1Char(':'))
            return QStringLiteral("带有盘符或冒号");
        if (c == QLatin1Char('\\'))
            return QStringLiteral("带有反斜杠");
        if (c.unicode() < 32 || c.unicode() == 127)
            return QStringLiteral("带有控制字符");
    }
    // Empty parts catch doubled slashes: "a//b" splits into "a", "" and "b" and is refused, and so
    // is "a/./b".
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return QStringLiteral("指向文件夹之外（带有“..”）");
        if (part.isEmpty() || part == QLatin1String("."))
            return QStringLiteral("带有空的文件夹名");
    }
    return QString();
}

// ---- reading ----

struct ZipReader::Private {
    // One deleter serves both libzip handle types. zip_discard closes the archive without writing
    // anything.
    struct Closer {
        void operator()(zip_t *z) const { zip_discard(z); }
        void operator()(zip_file_t *f) const { zip_fclose(f); }
    };
    QString path;
    QString kind;
    std::unique_ptr<zip_t, Closer> z;
    QVector<ZipEntry> entries;
    QString comment;
    // The UTF-8 bytes of the password set last.
    QByteArray password;

    QString unreadable(const QString &why) const
    {
        return QStringLiteral("无法读取%1“%2”：%3").arg(kind, native(path), why);
    }
};

ZipReader::ZipReader(const QString &path, const QString &kind) : d(std::make_unique<Private>())
{
    d->path = path;
    d->kind = kind;
    int code = 0;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks when it opens the archive. The
    // path goes through Qt's file-name encoding.
    d->z.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!d->z)
        throw ZipError(QStringLiteral("无法打开%1“%2”：%3").arg(kind, native(path), reasonOfCode(code)));
    zip_t *z = d->z.get();
    // Entries are read once, here. Every later call works from this list, which uses the same
    // indexes as the archive.
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0)
            throw ZipError(d->unreadable(reason(zip_get_error(z))));
        ZipEntry e;
        // ZIP_FL_ENC_GUESS lets libzip hand back the name as UTF-8 where it can tell the encoding.
        // A missing name becomes empty, which unsafeEntry refuses.
        const char *raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        e.name = raw ? QString::fromUtf8(raw) : QString();
        // A stated size beyond qint64 is capped at its largest value. A size libzip cannot give
        // counts as 0, so read() then refuses the first byte of that entry.
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX))) : 0;
        e.crc = (st.valid & ZIP_STAT_CRC) ? quint32(st.crc) : 0;
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        const quint32 mode = storedMode(z, zip_uint64_t(i));
        // These are the file-type bits of the Unix mode: 0040000 is a folder, 0120000 a link and
        // 0100000 a regular file. Any other nonzero type (device, pipe, socket) is special, and
        // type 0, meaning no stored mode, is an ordinary file.
        const quint32 type = mode & 0170000;
        e.folder = e.name.endsWith(QLatin1Char('/')) || type == 0040000;
        e.link = type == 0120000;
        e.special = type != 0 && type != 0100000 && type != 0040000 && type != 0120000;
        // Any of the three execute bits makes the entry a program.
        e.program = (mode & 0111) != 0;
        d->entries.append(e);
    }
    int length = 0;
    const char *note = zip_get_archive_comment(z, &length, ZIP_FL_ENC_GUESS);
    d->comment = note ? QString::fromUtf8(note, length) : QString();
}

ZipReader::~ZipReader() = default;

const QVector<ZipEntry> &ZipReader::entries() const
{
    return d->entries;
}

QString ZipReader::comment() const
{
    return d->comment;
}

void ZipReader::setPassword(const QString &password)
{
    d->password = password.toUtf8();
    // An empty text unsets the default password instead of setting an empty one.
    zip_set_default_password(d->z.get(), d->password.isEmpty() ? nullptr : d->password.constData());
}

void ZipReader::read(int index, const Sink &sink) const
{
    const ZipEntry &entry = d->entries.at(index);
    const auto fail = [&](const QString &why) {
        return ZipError(QStringLiteral("无法读取%1中的“%2”：%3").arg(d->kind, entry.name, why));
    };
    // Each read opens its own stream on the entry, using the default password, and the Closer
    // closes that stream on every way out, including a throw.
    std::unique_ptr<zip_file_t, Private::Closer> in(zip_fopen_index(d->z.get(), zip_uint64_t(index), 0));
    if (!in)
        throw fail(reason(zip_get_error(d->z.get())));
    std::unique_ptr<char[]> buffer(new char[Chunk]);
    qint64 total = 0;
    zip_int64_t n;
    while ((n = zip_fread(in.get(), buffer.get(), Chunk)) > 0) {
        // An entry that unpacks to more than it states is a trap: not one byte beyond it goes on.
        if (n > entry.size - total)
            throw fail(QStringLiteral("内容比记录的大小（%1 字节）多，文件已损坏或被篡改").arg(entry.size));
        // Because the check comes first, a stated size of 100 with 64 bytes already passed refuses
        // a 50-byte piece (more than the 36 left) before any of it reaches the sink.
        total += n;
        sink(buffer.get(), n);
    }
    // A negative count is libzip's read error for the stream, such as a checksum mismatch or a
    // wrong password.
    if (n < 0)
        throw fail(reason(zip_file_get_error(in.get())));
}

void ZipReader::verify() const
{
    // Folders hold no data and are skipped. The empty sink throws the bytes away, so only read()'s
    // own checks run.
    for (int i = 0; i < d->entries.size(); ++i)
        if (!d->entries[i].folder)
            read(i, [](const char *, qint64) {});
}

void ZipReader::refuseUnsafe() const
{
    for (const ZipEntry &e : d->entries) {
        const QString why = unsafeEntry(e);
        if (!why.isEmpty())
            throw ZipError(QStringLiteral("%1中的“%2”%3，已拒绝解压。").arg(d->kind, e.name, why));
    }
}

QStringList ZipReader::extract(const QVector<int> &indexes, const QString &folder) const
{
    // Everything is judged before the first byte is written.
    QSet<QString> files, folders;
    qint64 needed = 0;
    for (const int i : indexes) {
        const ZipEntry &e = d->entries.at(i);
        const QString why = unsafeEntry(e);
        if (!why.isEmpty())
            throw ZipError(QStringLiteral("%1中的“%2”%3，已拒绝解压。").arg(d->kind, e.name, why));
        QString name = e.name;
        if (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        QStringList parts = name.split(QLatin1Char('/'));
        if (!e.folder)
            parts.removeLast();
        // Records every ancestor of a file, and each folder with its ancestors: "a/b/c.txt" adds
        // "a" and "a/b", and a stored "a/b/" adds "a" and "a/b".
        for (int k = 1; k <= parts.size(); ++k)
            folders.insert(QStringList(parts.mid(0, k)).join(QLatin1Char('/')));
        if (e.folder)
            continue;
        // A folder named twice passes; only a file name given twice is refused.
        if (files.contains(name))
            throw ZipError(QStringLiteral("%1中的“%2”出现了两次，已拒绝解压。").arg(d->kind, e.name));
        files.insert(name);
        // Whole blocks on the disk.
        needed += qMin(e.size, INT64_MAX / 4) + 4096;
    }
    // A name that is a file in one entry and a folder or ancestor in another cannot be both (for
    // example "a" beside "a/b"), so it is refused.
    for (const QString &name : std::as_const(files))
        if (folders.contains(name))
            throw ZipError(QStringLiteral("%1中的“%2”既是文件又是文件夹，已拒绝解压。").arg(d->kind, name));
    const QStorageInfo disk(folder);
    // The space check is skipped when the disk cannot be asked. Only stated sizes are counted, and
    // read() holds each file to its stated size.
    if (disk.isValid() && disk.bytesAvailable() >= 0 && needed > disk.bytesAvailable())
        throw ZipError(QStringLiteral("磁盘空间不足：%1“%2”解开要 %3，磁盘上只剩 %4。")
                           .arg(d->kind, native(d->path), sizeText(needed), sizeText(disk.bytesAvailable())));

    const QDir target(folder);
    QStringList written;
    for (const int i : indexes) {
        const ZipEntry &e = d->entries.at(i);
        if (e.folder) {
            if (!target.mkpath(e.name))
                throw ZipError(QStringLiteral("无法建立文件夹“%1”。").arg(native(target.filePath(e.name))));
            continue;
        }
        // For a file at the top level the parent is ".", and no folder is made for it.
        const QString parent = QFileInfo(e.name).path();
        if (parent != QLatin1String(".") && !target.mkpath(parent))
            throw ZipError(QStringLiteral("无法建立文件夹“%1”。").arg(native(target.filePath(parent))));
        QFile out(target.filePath(e.name));
        // New files only: a name already there (a link included) is never opened. The umask
        // decides the permissions; the archive only whether the file is a program.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther;
        if (e.program)
            permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
            throw ZipError(QStringLiteral("无法写入“%1”：%2").arg(native(out.fileName()), systemReason(errno)));
        // errno is taken first, before building the message can change it. The same words serve a
        // short write and a failed flush.
        const auto full = [&]() {
            const int why = errno;
            return ZipError(QStringLiteral("无法写入“%1”：%2").arg(native(out.fileName()), systemReason(why)));
        };
        // A short write throws out of the sink and through read(), leaving the partly written file
        // in `folder`.
        read(i, [&](const char *data, qint64 n) {
            if (out.write(data, n) != n)
                throw full();
        });
        if (!out.flush())
            throw full();
        out.close();
        written << e.name;
    }
    return written;
}

QStringList ZipReader::extractAll(const QString &folder) const
{
    QVector<int> all;
    for (int i = 0; i < d->entries.size(); ++i)
        all << i;
    return extract(all, folder);
}

// ---- writing ----

void writeZip(const QString &path, const QVector<ZipSource> &files, const QString &password, const QString &comment,
              const QString &kind)
{
    const auto fail = [&](const QString &why) {
        return ZipError(QStringLiteral("无法写入%1“%2”：%3").arg(kind, native(path), why));
    };
    // An archive without entries would not be written at all.
    if (files.isEmpty())
        throw fail(QStringLiteral("没有要写入的文件"));
    // What a killed earlier run left for the same path is removed before a new temporary is made
    // beside it.
    removeStaleTemporaries(path);
    std::unique_ptr<OutputFile> output;
    try {
        // OutputFile's own errors are rewrapped with this archive's name.
        output = std::make_unique<OutputFile>(path);
    } catch (const Error &e) {
        throw fail(e.text());
    }
    struct Discard {
        void operator()(zip_t *z) const { zip_discard(z); }
    };
    int code = 0;
    // libzip in turn writes into a temporary of its own beside ours and renames it over ours when
    // the archive is complete.
    std::unique_ptr<zip_t, Discard> z(
        zip_open(QFile::encodeName(output->temporaryPath()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z)
        throw fail(reasonOfCode(code));
    // An empty password leaves every entry unencrypted. Otherwise each entry gets the traditional
    // PKWARE encryption with these UTF-8 bytes.
    const QByteArray secret = password.toUtf8();
    for (const ZipSource &file : files) {
        // The source is the whole file, from offset 0 to its end.
        zip_source_t *source = zip_source_file(z.get(), QFile::encodeName(file.file).constData(), 0, -1);
        if (!source)
            throw fail(file.name + QStringLiteral("：") + reason(zip_get_error(z.get())));
        const zip_int64_t at = zip_file_add(z.get(), file.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // A source that failed to be added still has to be freed here.
        if (at < 0) {
            zip_source_free(source);
            throw fail(file.name + QStringLiteral("：") + reason(zip_get_error(z.get())));
        }
        // Level 6, as ZIP tools use by default: libzip's own default (9) takes four times as long
        // for a few per cent.
        if (zip_set_file_compression(z.get(), zip_uint64_t(at), ZIP_CM_DEFLATE, 6) != 0 ||
            (!secret.isEmpty() &&
             zip_file_set_encryption(z.get(), zip_uint64_t(at), ZIP_EM_TRAD_PKWARE, secret.constData()) != 0))
            throw fail(file.name + QStringLiteral("：") + reason(zip_get_error(z.get())));
    }
    const QByteArray note = comment.toUtf8();
    // The archive comment's length is passed as the 16-bit value the format stores.
    if (zip_set_archive_comment(z.get(), note.constData(), zip_uint16_t(note.size())) != 0)
        throw fail(reason(zip_get_error(z.get())));
    // zip_close is where the entries are compressed, encrypted and written, so a failure to read a
    // source or to write the archive shows up here, and the Discard deleter then drops the handle.
    if (zip_close(z.get()) != 0)
        throw fail(reason(zip_get_error(z.get())));
    z.release(); // closed: nothing left to discard
    try {
        // Only a complete archive reaches commit, which puts the temporary in the place of `path`.
        output->commit();
    } catch (const Error &e) {
        throw fail(e.text());
    }
}

void removeStaleTemporaries(const QString &path)
{
    // The library writes its temporary beside the output's own temporary ("TEMPORARY.XXXXXX"),
    // which removeStale() knows; a file of the archive's own name with some suffix is someone
    // else's ("yard20230110.zip.part01").
    OutputFile::removeStale(path);
}

// ---- unpacking ----

QStringList unpackZip(const QString &zipFile, const QString &folder,
                      const std::function<QString(const QString &name)> &refuse)
{
    const ZipReader zip(zipFile);
    // Names are judged in two rounds before anything is made: first the shared safety rule for
    // every entry, then the caller's own refusal.
    zip.refuseUnsafe();
    if (refuse) {
        for (const ZipEntry &e : zip.entries()) {
            const QString why = refuse(e.name);
            if (!why.isEmpty())
                throw ZipError(QStringLiteral("压缩文件中的“%1”%2，已拒绝解压。").arg(e.name, why));
        }
    }
    if (!QDir().mkpath(folder))
        throw ZipError(QStringLiteral("无法建立文件夹“%1”。").arg(native(folder)));
    // Staging folders of killed runs are cleared before this run makes its own. Its name carries
    // this process's id, so the folder of a run still going is left alone.
    removeStaleStaging(folder);
    WorkFolder staging(folder, Staging + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-'));
    const QDir work(staging.path());
    if (!work.mkdir(QStringLiteral("new")) || !work.mkdir(QStringLiteral("old")))
        throw ZipError(QStringLiteral("无法在文件夹“%1”中建立临时文件夹。").arg(native(folder)));
    // Everything unpacks into "new" first, so a refusal or failure there leaves `folder` as it
    // was. `staging` removes the whole work folder when it goes out of scope, on success or on a
    // throw.
    zip.extractAll(work.filePath(QStringLiteral("new")));
    return install(work.filePath(QStringLiteral("new")), folder, work.filePath(QStringLiteral("old")));
}

// ---- work folders ----

WorkFolder::WorkFolder(const QString &parent, const QString &prefix)
{
    // XXXXXX is QTemporaryDir's placeholder for random characters. Auto-removal is turned off
    // because removal belongs to this object's destructor.
    QTemporaryDir dir(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
    dir.setAutoRemove(false);
    if (!dir.isValid())
        throw ZipError(QStringLiteral("无法在文件夹“%1”中建立临时文件夹：%2").arg(native(parent), systemReason(errno)));
    path_ = dir.path();
}

WorkFolder::~WorkFolder()
{
    remove(path_);
}

bool WorkFolder::remove(const QString &path)
{
    std::error_code ec;
    // remove_all removes a link itself rather than what it points to. Any error is reported only
    // as false.
    fs::remove_all(fsPath(path), ec);
    return !ec;
}

} // namespace tolva
