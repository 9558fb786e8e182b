/*
 * Fetches one URL into a temporary file and replaces the target only after the whole body has
 * arrived and checked out. start() vets the address, opens the temporary through an OutputFile and
 * issues a GET whose redirects wait on redirected(). readAvailable() streams each piece to disk
 * under the size limit. replyFinished() then turns the flags those slots set into one outcome.
 * finish() drops the file and the output, stores the result and emits finished(); every outcome,
 * even an immediate refusal, arrives that way from the event loop.
 */
#include "download.h"

#include "base/reason.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cerrno>

namespace tolva::help {

Download::Download(QObject *parent) : QObject(parent) {}

// The reply is disconnected before the abort so the abort's finished signal cannot reach
// replyFinished on an object being destroyed.
Download::~Download()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

QString Download::refusal(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") && !url.host().isEmpty())
        return QString();
    if (scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback())
        return QString();
    return QStringLiteral("只从 https 地址下载，%1 不是，已拒绝。").arg(url.toDisplayString());
}

void Download::start(const QUrl &url, const QString &file)
{
    // Clears everything an earlier start left, because replyFinished reads these flags to choose
    // the outcome.
    result_ = Result::Running;
    reason_.clear();
    refused_ = refusal(url);
    cancelled_ = false;
    writeFailed_ = false;
    writeErrno_ = 0;
    notWritten_ = false;
    tooLarge_.clear();
    url_ = url;
    // Reported from the event loop, like every other outcome, so callers wait the same way.
    if (!refused_.isEmpty()) {
        QTimer::singleShot(0, this, [this] { finish(Result::Failed, refused_); });
        return;
    }
    QString why;
    try {
        // OutputFile may throw Error. errno is read straight after the failed open, before another
        // call can change it.
        output_ = std::make_unique<OutputFile>(file);
        file_ = std::make_unique<QFile>(output_->temporaryPath());
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate))
            why = QStringLiteral("无法写入下载的文件：") + systemReason(errno);
    } catch (const Error &e) {
        why = e.text();
    }
    if (!why.isEmpty()) {
        notWritten_ = true;
        // `why` is captured by value because the local is gone when the timer fires.
        QTimer::singleShot(0, this, [this, why] { finish(Result::Failed, why); });
        return;
    }
    QNetworkRequest request(url);
    // When no data arrives for this long, Qt aborts the transfer with OperationCanceledError, and
    // replyFinished turns that into the time-out text.
    request.setTransferTimeout(timeout_);
    // Qt follows a redirect only after redirectAllowed is emitted, so redirected() decides each
    // hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = manager_.get(request);
    // The network reads ahead no more than this: a large body never sits in memory.
    reply->setReadBufferSize(1 << 20);
    reply_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, &Download::readAvailable);
    connect(reply, &QNetworkReply::redirected, this, &Download::redirected);
    connect(reply, &QNetworkReply::finished, this, &Download::replyFinished);
}

void Download::redirected(const QUrl &url)
{
    // Resolving against the current address lets a relative Location work.
    const QUrl to = url_.resolved(url);
    const bool sameHost = to.host().compare(url_.host(), Qt::CaseInsensitive) == 0 &&
                          to.port(to.scheme() == QLatin1String("https") ? 443 : 80) ==
                              url_.port(url_.scheme() == QLatin1String("https") ? 443 : 80);
    if (!sameHost)
        refused_ = QStringLiteral("下载地址被转到另一台服务器 %1，已拒绝。").arg(to.toDisplayString());
    else
        refused_ = refusal(to);
    if (refused_.isEmpty())
        Q_EMIT reply_->redirectAllowed();
    else
        reply_->abort();
}

void Download::cancel()
{
    if (result_ != Result::Running)
        return;
    // Set before the abort so replyFinished reports Cancelled rather than the abort's error.
    cancelled_ = true;
    if (reply_)
        reply_->abort();
}

void Download::readAvailable()
{
    // An error page is not the file.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of a non-200 reply is read and dropped so the 1 MiB read buffer never fills and
    // stalls the reply; replyFinished reports the status.
    if (status != 0 && status != 200) {
        reply_->readAll();
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    const qint64 stated = length.isValid() ? length.toLongLong() : -1;
    const QByteArray data = reply_->readAll();
    // A limit of -1 turns the check off. With a limit of 32, a stated length of 40 is refused
    // before any byte is written; with no stated length, 30 bytes on disk plus a piece of 5 gives
    // 35 and is refused.
    if (limit_ >= 0 && (stated > limit_ || file_->size() + data.size() > limit_)) {
        tooLarge_ = QStringLiteral("文件大于发布的大小 %1 字节，已停止下载").arg(limit_);
        reply_->abort();
        return;
    }
    if (data.isEmpty())
        return;
    if (file_->write(data) != data.size()) {
        // A short write need not set the file's error: the failure is noted here.
        writeErrno_ = errno;
        writeFailed_ = true;
        reply_->abort();
        return;
    }
    // Every piece that arrives is reported (the reply's own progress signal is rate-limited).
    Q_EMIT progress(file_->size(), stated);
}

void Download::replyFinished()
{
    // deleteLater keeps the reply alive until this method returns.
    QNetworkReply *reply = reply_;
    reply->deleteLater();
    // The checks run in priority order: a cancel, then a refused redirect, too large, the disk,
    // the time-out, any other network error and finally the status.
    if (cancelled_)
        return finish(Result::Cancelled);
    if (!refused_.isEmpty())
        return finish(Result::Failed, refused_);
    if (!tooLarge_.isEmpty())
        return finish(Result::Failed, tooLarge_);
    if (writeFailed_ || file_->error() != QFileDevice::NoError) {
        notWritten_ = true;
        return finish(Result::Failed, QStringLiteral("磁盘已满或无法写入，下载的文件没有保存") +
                                          (writeErrno_ ? QStringLiteral("：") + systemReason(writeErrno_) : QString()));
    }
    // Every other abort has been handled above, so a cancelled operation here is the transfer
    // time-out; 30000 ms reads as 30.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return finish(Result::Failed, QStringLiteral("%1 秒内没有收到数据").arg(timeout_ / 1000.0));
    if (reply->error() != QNetworkReply::NoError)
        return finish(Result::Failed, reply->errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return finish(Result::Failed, QStringLiteral("HTTP %1").arg(status));
    // Drains any bytes still buffered when the reply finished, which no readyRead delivered.
    readAvailable();
    if (!tooLarge_.isEmpty())
        return finish(Result::Failed, tooLarge_);
    if (writeFailed_) {
        notWritten_ = true;
        return finish(Result::Failed, QStringLiteral("磁盘已满或无法写入，下载的文件没有保存"));
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A body that stopped short of its stated length is not the file (a compressed body is counted
    // after decompression, so its length cannot be compared).
    const qint64 stated = length.isValid() ? length.toLongLong() : -1;
    // A stated length of 1000 with 990 bytes on disk fails with both numbers.
    if (stated >= 0 && reply->rawHeader("Content-Encoding").isEmpty() && file_->size() != stated)
        return finish(Result::Failed, QStringLiteral("收到 %1 字节，应为 %2 字节").arg(file_->size()).arg(stated));
    // Flushing before the close catches a write error still held in the buffer.
    if (!file_->flush()) {
        notWritten_ = true;
        return finish(Result::Failed, QStringLiteral("磁盘已满或无法写入，下载的文件没有保存：") + systemReason(errno));
    }
    file_->close();
    try {
        output_->commit();
    } catch (const Error &e) {
        notWritten_ = true;
        return finish(Result::Failed, e.text());
    }
    finish(Result::Done);
}

void Download::finish(Result result, const QString &reason)
{
    // An uncommitted output removes its temporary.
    file_.reset();
    output_.reset();
    result_ = result;
    reason_ = reason;
    Q_EMIT finished();
}

} // namespace tolva::help
