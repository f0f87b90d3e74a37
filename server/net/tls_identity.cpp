/*
 * Loads the server's TLS certificate and private key from PEM files. When neither of the two kept
 * files exists in a folder, it first makes a self-signed P-256 certificate for a host name, writes
 * both files, and reads them back the same way. readTlsIdentity checks that the certificate
 * parses, that the key parses as EC or RSA, and that the two match, and it returns a message in
 * words for the first failure. OpenSSL keys, certificates and memory BIOs are held in unique_ptrs
 * with their OpenSSL free functions, so early returns release them.
 */
#include "server/net/tls_identity.h"

#include "platform/operator_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tessel::server {

namespace {

constexpr char kCertificateFile[] = "tls-certificate.pem";
constexpr char kKeyFile[] = "tls-key.pem";
// This counts 365-day years in seconds with leap days ignored: 10 × 365 × 86400 = 315,360,000. It
// is a long, the type X509_gmtime_adj takes.
constexpr long kTenYears = 10L * 365 * 24 * 60 * 60;

// Turns an OpenSSL free function into a deleter type, so the unique_ptr calls it on destruction.
// BIO_free_all frees a whole chain.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Memory = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Writes one object as PEM into a memory BIO and copies the bytes out. The copy is needed because
// the data belongs to the BIO, which is freed on return. The result is empty when the BIO cannot
// be made or write does not return 1.
QByteArray pemOf(const std::function<int(BIO*)>& write) {
    Memory memory(BIO_new(BIO_s_mem()));
    if (!memory || write(memory.get()) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

bool addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject in the extension context, as a self-signed
    // certificate's extensions need.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    // An index of -1 appends the extension after any already present.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A self-signed certificate for hostName and its key, as PEM; empty on failure.
std::pair<QByteArray, QByteArray> makeSelfSigned(const QString& hostName) {
    // EVP_EC_gen makes a key on the named curve.
    Key key(EVP_EC_gen("P-256"));
    Certificate certificate(X509_new());
    if (!key || !certificate) {
        return {};
    }
    // Sixteen random bytes make the serial number, and BN_bin2bn reads them big-endian. For
    // example, a first byte of 0xC3 becomes 0x43.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        return {};
    }
    serial[0] &= 0x7f; // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const QByteArray name = hostName.toUtf8();
    const QByteArray altName = "DNS:" + name;
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    // Each step runs only if the one before succeeded. Version 2 means X.509 v3, which carries the
    // extensions. notBefore lies an hour back, so a client whose clock runs slightly behind still
    // accepts the certificate. The issuer is the subject, and the key signs its own certificate
    // with SHA-256.
    const bool made =
        number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get())) &&
        X509_set_version(certificate.get(), 2) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kTenYears) != nullptr &&
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(name.constData()), -1, -1,
                                   0) == 1 &&
        X509_set_issuer_name(certificate.get(), subject) == 1 &&
        X509_set_pubkey(certificate.get(), key.get()) == 1 &&
        addExtension(certificate.get(), NID_subject_alt_name, altName.constData()) &&
        addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") &&
        X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
    // BN_free accepts null, so this covers both the made and the failed number.
    BN_free(number);
    if (!made) {
        return {};
    }
    // Either PEM comes back empty if its write fails; the caller checks both.
    return {pemOf([&](BIO* out) { return PEM_write_bio_X509(out, certificate.get()); }),
            pemOf([&](BIO* out) {
                return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
            })};
}

// Whether the private key is the one the certificate names.
bool belongTogether(const QByteArray& certificatePem, const QByteArray& keyPem) {
    Memory certificateIn(
        BIO_new_mem_buf(certificatePem.constData(), static_cast<int>(certificatePem.size())));
    Memory keyIn(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
    // Never a passphrase prompt on the terminal: a key that needs one is no use here.
    pem_password_cb* const noPassphrase = [](char*, int, int, void*) {
        return 0;
    };
    const Certificate certificate(
        PEM_read_bio_X509(certificateIn.get(), nullptr, noPassphrase, nullptr));
    const Key key(PEM_read_bio_PrivateKey(keyIn.get(), nullptr, noPassphrase, nullptr));
    // X509_check_private_key compares the key with the public key inside the certificate. An
    // unparsable file on either side gives false.
    return certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
}

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions,
               QString& error) {
    // QSaveFile writes to a temporary file and puts it at path only on commit, so a failed write
    // leaves no partial file there. Permissions are set before any bytes go in.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

std::variant<TlsIdentity, QString> readTlsIdentity(const QString& certificatePath,
                                                   const QString& keyPath) {
    QFile certificateFile(certificatePath);
    if (!certificateFile.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the TLS certificate %1: %2")
            .arg(certificatePath, certificateFile.errorString());
    }
    const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
    if (certificate.isNull()) {
        return QStringLiteral("the TLS certificate %1 holds no PEM certificate")
            .arg(certificatePath);
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the TLS key %1: %2").arg(keyPath, keyFile.errorString());
    }
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key;
    // EC is tried first and then RSA. An encrypted key comes back null here, because no passphrase
    // is given.
    for (const auto algorithm : {QSsl::Ec, QSsl::Rsa}) {
        key = QSslKey(keyBytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            break;
        }
    }
    if (key.isNull()) {
        return QStringLiteral("the TLS key %1 holds no unencrypted EC or RSA private key in PEM")
            .arg(keyPath);
    }
    // The certificate is turned back into PEM, so only the one certificate held in certificate is
    // compared with the key.
    if (!belongTogether(certificate.toPem(), keyBytes)) {
        return QStringLiteral("the TLS key %1 does not belong to the certificate %2")
            .arg(keyPath, certificatePath);
    }
    return TlsIdentity{certificate, key};
}

std::variant<TlsIdentity, QString> keptTlsIdentity(const QString& folder, const QString& hostName) {
    const QDir dir(folder);
    const QString certificatePath = dir.filePath(QLatin1String(kCertificateFile));
    const QString keyPath = dir.filePath(QLatin1String(kKeyFile));
    // If either file exists, both are read. A folder holding only one of them then reports the
    // missing one instead of getting a new pair written over it.
    if (QFile::exists(certificatePath) || QFile::exists(keyPath)) {
        return readTlsIdentity(certificatePath, keyPath);
    }
    if (!platform::makePrivateFolder(folder)) {
        return QStringLiteral("cannot make the folder %1 for the TLS certificate").arg(folder);
    }
    const auto [certificate, key] = makeSelfSigned(hostName);
    if (certificate.isEmpty() || key.isEmpty()) {
        return QStringLiteral("could not make a TLS certificate");
    }
    QString error;
    // The key first, readable by the server alone: a certificate without its key is no use.
    if (!writeFile(keyPath, key, QFile::ReadOwner | QFile::WriteOwner, error) ||
        !writeFile(certificatePath, certificate,
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                   error)) {
        return error;
    }
    // Reading the new files back checks what was written, and the identity comes from the same
    // path as a kept one.
    return readTlsIdentity(certificatePath, keyPath);
}

} // namespace tessel::server
