/*
 * Checks that a downloaded archive was signed with the Ed25519 key compiled into the program.
 * makerKey hands out the 32-byte public key. checkSignature reads the detached signature and the
 * whole archive and asks OpenSSL to verify them, returning an empty string when they match and
 * otherwise a message for the person. The Free deleter lets unique_ptr release the OpenSSL key and
 * digest context on every return path.
 */
#include "signature.h"

#include "base/reason.h"

#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <memory>

namespace tolva::help {

namespace {

struct Free {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

constexpr int KeySize = 32;
constexpr int SignatureSize = 64;

} // namespace

QByteArray makerKey()
{
    // The public half of the key the maker signs the download folder's archives with.
    static const unsigned char key[KeySize] = {
        0x49, 0x32, 0xec, 0x6f, 0x8b, 0x38, 0xd5, 0xad, 0x48, 0x42, 0x3b, 0xf4, 0x52, 0x94, 0xf8, 0x1e,
        0x5b, 0xd2, 0xbc, 0x25, 0x99, 0x8b, 0x25, 0xe5, 0x91, 0x94, 0xb7, 0x8e, 0x1c, 0x8a, 0xd8, 0xab,
    };
    return QByteArray(reinterpret_cast<const char *>(key), KeySize);
}

QString checkSignature(const QString &file, const QString &signatureFile, const QByteArray &publicKey)
{
    const QString name = QFileInfo(file).fileName();
    QFile signature(signatureFile);
    if (!signature.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 没有签名（%2），无法确认它是青禾发布的，已拒绝。")
            .arg(name, QFileInfo(signatureFile).fileName());
    // One byte more than a signature is read on purpose: an oversized file then arrives as 65
    // bytes and fails the size test below, instead of being cut to its first 64.
    const QByteArray given = signature.read(SignatureSize + 1);
    QFile data(file);
    if (!data.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(file), systemReason(errno));
    // Ed25519 signs the message whole; the archives are a few megabytes.
    const QByteArray message = data.readAll();
    // A read that returns fewer bytes than the file holds counts as a read failure, so a partial
    // archive is never verified.
    if (message.size() != data.size())
        return QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(file), systemReason(errno));

    bool valid = false;
    // A signature that is not 64 bytes, or a key that is not 32, skips verification and leaves
    // valid false, so the refusal below is returned.
    if (given.size() == SignatureSize && publicKey.size() == KeySize) {
        std::unique_ptr<EVP_PKEY, Free> key(EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()), KeySize));
        std::unique_ptr<EVP_MD_CTX, Free> context(EVP_MD_CTX_new());
        // Ed25519 takes no separate digest, hence the null digest type and the one-shot
        // EVP_DigestVerify over the whole message; a null key or context, or any result other than
        // 1, counts as invalid.
        valid = key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(given.constData()),
                                 SignatureSize, reinterpret_cast<const unsigned char *>(message.constData()),
                                 size_t(message.size())) == 1;
    }
    if (!valid)
        return QStringLiteral("%1 的签名不对：它不是青禾发布的文件，或在路上被改动过，已拒绝。").arg(name);
    // The empty string is the only answer that means accepted.
    return QString();
}

} // namespace tolva::help
