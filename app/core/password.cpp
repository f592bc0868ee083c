/*
 * Turns typed operator passwords into salted hash texts and checks typed text against stored text.
 * Storing draws a fresh salt, derives the hash and packs both into one text; matching unpacks that
 * text and derives again with the salt found there. Whether a value counts as a hash is settled by
 * decode alone, which answers with an empty array for anything else.
 */
#include "app/core/password.h"
#include "app/core/state.h"

#include <QByteArray>
#include <sodium.h>

namespace tessaly::core {
namespace {

const QString kPrefix = QStringLiteral("$t1$");
constexpr size_t kSaltBytes = crypto_pwhash_SALTBYTES; // 16
constexpr size_t kHashBytes = 16;
// Argon2id, 2 passes over 19 MiB: the interactive cost that keeps a login quick.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

void ensureSodium()
{
    // sodium_init returns 1 when the library is already running, so just a negative result is a
    // failure. The static keeps that result, so after a failure later calls throw as well.
    static const int rc = sodium_init();
    if (rc < 0) throw AppError(Own_Text("无法启动密码程序库。", "The password library could not be started."));
}

// The salt must hold at least kSaltBytes bytes, because crypto_pwhash reads that many without
// being told a length.
QByteArray derive(const QString& typed, const QByteArray& salt)
{
    ensureSodium();
    const QByteArray pwd = typed.toUtf8();
    QByteArray out(static_cast<qsizetype>(kHashBytes), '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(out.data()), kHashBytes, pwd.constData(),
                      static_cast<unsigned long long>(pwd.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), kOpsLimit, kMemLimit,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(Own_Text("无法处理密码(内存不足)。", "The password could not be hashed (out of memory)."));
    return out;
}

QByteArray decode(const QString& stored)
{
    // 16 + 16 = 32 bytes make 43 base64 characters without padding, so a change of kSaltBytes or
    // kHashBytes must change this number too, and texts stored earlier would no longer decode.
    if (!stored.startsWith(kPrefix) || stored.size() != kPrefix.size() + 43) return {};
    const auto r = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.size() != static_cast<qsizetype>(kSaltBytes + kHashBytes)) return {};
    return r.decoded;
}

} // namespace

QString Password_Store_Form(const QString& typed)
{
    if (typed.trimmed().isEmpty()) return QStringLiteral(""); // the empty text, not Null
    ensureSodium();
    QByteArray salt(static_cast<qsizetype>(kSaltBytes), '\0');
    randombytes_buf(salt.data(), kSaltBytes);
    const QByteArray blob = salt + derive(typed, salt);
    return kPrefix + QString::fromLatin1(blob.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool Password_Is_None(const QString& stored) { return stored.trimmed().isEmpty(); }

bool Password_Is_Hash(const QString& stored) { return !decode(stored).isEmpty(); }

bool Password_Matches(const QString& stored, const QString& typed)
{
    const QByteArray blob = decode(stored);
    if (blob.isEmpty()) {
        const QByteArray a = stored.toUtf8(), b = typed.toUtf8();
        // sodium_memcmp reads the same count from both sides, so the sizes are compared first.
        return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
    }
    const QByteArray salt = blob.left(static_cast<qsizetype>(kSaltBytes));
    const QByteArray want = blob.mid(static_cast<qsizetype>(kSaltBytes));
    const QByteArray got = derive(typed, salt);
    return sodium_memcmp(want.constData(), got.constData(), kHashBytes) == 0;
}

} // namespace tessaly::core
