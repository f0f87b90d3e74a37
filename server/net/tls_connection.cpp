/*
 * Runs TLS server connections with OpenSSL directly on accepted socket descriptors.
 * TlsContext::make builds one SSL_CTX from a certificate and key, and every connection of a port
 * shares it. fromDescriptor makes a session per descriptor, and two QSocketNotifiers drive it:
 * read readiness calls readable, which finishes the handshake and then decrypts into incoming_,
 * and write readiness calls writable. send only appends to outgoing_ and queues the connection on
 * the context, whose posted writeAll encrypts what each queued connection collected. abort frees
 * the session and closes the descriptor, and a null ssl_ then tells every other method the
 * connection is finished.
 */
#include "server/net/tls_connection.h"

#include "platform/server_tuning.h"
#include "platform/socket_peer.h"
#include "server/net/tls_policy.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace tessel::server {

namespace {

// OpenSSL's reason for the last failure, in words.
QString openSslError(const char* what) {
    // ERR_get_error takes the oldest queued error. The queue is cleared afterwards so a later call
    // does not report this failure again. ERR_error_string_n truncates to fit the 256 bytes and
    // ends the text with a NUL.
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    ERR_clear_error();
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLatin1(reason));
}

// Parses one PEM object of type T from memory with readPem, for example PEM_read_bio_X509. The
// result is null when the memory BIO cannot be made or the text does not parse, and the caller
// frees what comes back.
template <typename T>
T* fromPem(const QByteArray& pem, T* (*readPem)(BIO*, T**, pem_password_cb*, void*)) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        return nullptr;
    }
    T* value = readPem(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return value;
}

} // namespace

std::variant<std::shared_ptr<TlsContext>, QString> TlsContext::make(const TlsIdentity& identity) {
    // Errors left by earlier calls are cleared so that openSslError reports this one.
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        return openSslError("the TLS context cannot be made");
    }
    // The certificate must be set before the key, because SSL_CTX_check_private_key compares the
    // key against it.
    X509* certificate = fromPem(identity.certificate.toPem(), PEM_read_bio_X509);
    EVP_PKEY* key = fromPem(identity.key.toPem(), PEM_read_bio_PrivateKey);
    QString error;
    if (certificate == nullptr || SSL_CTX_use_certificate(context, certificate) != 1) {
        error = openSslError("the TLS certificate cannot be used");
    } else if (key == nullptr || SSL_CTX_use_PrivateKey(context, key) != 1 ||
               SSL_CTX_check_private_key(context) != 1) {
        error = openSslError("the TLS key cannot be used");
    }
    // The context keeps its own references to what it was given, so the parsed copies are freed on
    // every path; both free calls accept null.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!error.isEmpty()) {
        SSL_CTX_free(context);
        return error;
    }
    if (!applyTlsPolicy(context)) {
        // The policy's reason is taken from OpenSSL's queue before the context is freed.
        const QString policyError = openSslError("the TLS suites cannot be set");
        SSL_CTX_free(context);
        return policyError;
    }
    // Records are given back between reads and writes (an idle connection keeps
    // none); a write may be taken in part and go on from a buffer that moved.
    SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                                  SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // From here TlsContext's destructor owns the SSL_CTX. On the failure below, dropping the
    // shared_ptr frees it.
    std::shared_ptr<TlsContext> made(new TlsContext(context));
    if (!made->socketBio_.isValid()) {
        return openSslError("the TLS connections cannot be made");
    }
    return made;
}

TlsContext::~TlsContext() {
    SSL_CTX_free(context_);
}

// A connection is queued once however many sends it gets. Only one writeAll is posted at a time,
// because writePosted_ stays true until that call starts. For example, three sends to two
// connections in one pass give one writeAll that writes each connection once.
void TlsContext::writeLater(TlsConnection* connection) {
    if (std::find(writing_.begin(), writing_.end(), connection) == writing_.end()) {
        writing_.push_back(connection);
    }
    if (!writePosted_) {
        writePosted_ = true;
        QMetaObject::invokeMethod(this, &TlsContext::writeAll, Qt::QueuedConnection);
    }
}

// abort and the destructor call this, so writeAll never reaches a connection that has ended.
void TlsContext::forget(TlsConnection* connection) {
    writing_.erase(std::remove(writing_.begin(), writing_.end(), connection), writing_.end());
}

void TlsContext::writeAll() {
    // Resetting the flag first means a connection queued while this round runs gets a new posted
    // call rather than being left waiting.
    writePosted_ = false;
    // Writing may close a connection, which takes itself off the list.
    while (!writing_.empty()) {
        TlsConnection* connection = writing_.front();
        // The entry is removed before writable runs, so the loop only ever reads the current
        // front, whatever that call does to the list.
        writing_.erase(writing_.begin());
        connection->writable();
    }
}

TlsConnection* TlsConnection::fromDescriptor(qintptr descriptor,
                                             std::shared_ptr<TlsContext> context, QObject* parent) {
    // On any failure below, the partly made session and BIO are freed and the descriptor closed,
    // so a null result never leaves a descriptor open.
    ERR_clear_error();
    SSL* ssl = SSL_new(context->context_);
    BIO* bio = context->socketBio_.bioFor(descriptor);
    // Non-blocking mode makes SSL calls return WANT_READ or WANT_WRITE instead of stalling the
    // event loop.
    if (ssl == nullptr || bio == nullptr || BIO_socket_nbio(static_cast<int>(descriptor), 1) != 1) {
        ERR_clear_error();
        BIO_free(bio);
        SSL_free(ssl);
        platform::closeDescriptor(descriptor);
        return nullptr;
    }
    // The same BIO serves both directions; the session then owns it and frees it in SSL_free.
    SSL_set_bio(ssl, bio, bio);
    // Messages are small: each record goes at once instead of waiting to be
    // merged with the next.
    BIO_set_tcp_ndelay(static_cast<int>(descriptor), 1);
    // This marks the session as the server side. The handshake itself moves on at the first
    // readable or writable.
    SSL_set_accept_state(ssl);
    return new TlsConnection(descriptor, ssl, std::move(context), parent);
}

TlsConnection::TlsConnection(qintptr descriptor, SSL* ssl, std::shared_ptr<TlsContext> context,
                             QObject* parent)
    : Connection(parent), descriptor_(descriptor), ssl_(ssl), context_(std::move(context)),
      peerAddress_(platform::peerAddressOf(descriptor)),
      readNotifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)),
      writeNotifier_(new QSocketNotifier(descriptor, QSocketNotifier::Write, this)) {
    // The write notifier starts off and is turned on only when OpenSSL reports it must write,
    // since a writable socket would otherwise wake the loop on every pass.
    writeNotifier_->setEnabled(false);
    connect(readNotifier_, &QSocketNotifier::activated, this, &TlsConnection::readable);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &TlsConnection::writable);
}

TlsConnection::~TlsConnection() {
    context_->forget(this);
    // Nothing may watch the descriptor once it is closed (its number may be another's then).
    delete readNotifier_;
    delete writeNotifier_;
    // After abort, ssl_ is null and the descriptor was already closed, so it is not closed twice.
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        platform::closeDescriptor(descriptor_);
    }
}

bool TlsConnection::waitsForSystem(int result) {
    // WANT_READ needs nothing more, because the read notifier stays on. WANT_WRITE turns on the
    // write notifier so that writable runs once the system has room. Any other result counts as
    // failure.
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return true;
    case SSL_ERROR_WANT_WRITE:
        writeNotifier_->setEnabled(true);
        return true;
    default:
        ERR_clear_error();
        return false;
    }
}

bool TlsConnection::handshake() {
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_);
    if (result == 1) {
        ready_ = true;
        emit ready();
        // A slot on ready may close or abort the connection, so success reports whether the
        // session still exists rather than a plain true.
        return ssl_ != nullptr;
    }
    return waitsForSystem(result);
}

void TlsConnection::readable() {
    if (ssl_ == nullptr) {
        return;
    }
    // The handshake moves on here as the peer's messages arrive. Right after it completes,
    // writable sends what was queued while the connection was not ready. Each of these calls can
    // abort, so ssl_ is checked again after each one.
    if (!ready_) {
        if (!handshake()) {
            abort();
            return;
        }
        if (!ready_ || ssl_ == nullptr) {
            return;
        }
        writable();
        if (ssl_ == nullptr) {
            return;
        }
    }
    // A record at most per call: nothing decrypted is left inside OpenSSL, so
    // what is not read this turn waits in the system and wakes us again.
    char buffer[16 * 1024];
    const qint64 before = incoming_.size();
    // The loop stops once kReadPerTurn new bytes have arrived, or when OpenSSL has nothing more.
    // For example, with 70 KiB waiting, four full 16 KiB reads reach 64 KiB and the loop ends; the
    // other 6 KiB wait for the next notification.
    while (incoming_.size() - before < kReadPerTurn) {
        ERR_clear_error();
        const int result = SSL_read(ssl_, buffer, sizeof buffer);
        if (result > 0) {
            incoming_.append(buffer, result);
            continue;
        }
        if (SSL_get_error(ssl_, result) == SSL_ERROR_ZERO_RETURN) {
            // The peer said it ends the connection: the end is answered in kind.
            ERR_clear_error();
            SSL_shutdown(ssl_);
            ERR_clear_error();
        }
        if (!waitsForSystem(result)) {
            // The peer closed, or the connection failed; what it sent is read first.
            if (incoming_.size() > before) {
                emit readyRead();
            }
            abort();
            return;
        }
        break;
    }
    if (incoming_.size() > before) {
        emit readyRead();
    }
    // A write that waited for the peer's answer goes on now.
    if (ssl_ != nullptr && !outgoing_.isEmpty() && !writeNotifier_->isEnabled()) {
        // An enabled write notifier means a write already waits for room, so that case is left to
        // the notification.
        writable();
    }
}

QByteArray TlsConnection::read(qint64 maxSize) {
    return takeFront(incoming_, maxSize);
}

void TlsConnection::send(const QByteArray& bytes) {
    if (ssl_ == nullptr || closing_) {
        return;
    }
    // Nothing is written here. Bytes collect until the context's writeAll, so several sends in the
    // same pass go out together. After close or abort, sends are dropped.
    outgoing_.append(bytes);
    context_->writeLater(this);
}

void TlsConnection::writable() {
    if (ssl_ == nullptr) {
        return;
    }
    // The notifier is switched off first. waitsForSystem switches it on again only if OpenSSL
    // still wants to write.
    if (writeNotifier_->isEnabled()) {
        writeNotifier_->setEnabled(false);
    }
    // Before the handshake ends, write readiness only moves the handshake on. Queued bytes wait
    // for readable to call writable after it.
    if (!ready_) {
        if (!handshake()) {
            abort();
        }
        return;
    }
    if (!writeOut()) {
        abort();
        return;
    }
    // A close that was waiting for unsent bytes finishes once they have all been handed over.
    if (closing_ && outgoing_.isEmpty()) {
        finishClosing();
    }
}

bool TlsConnection::writeOut() {
    while (!outgoing_.isEmpty()) {
        ERR_clear_error();
        // SSL_write takes an int, so one call is capped at 1 << 30 bytes. With partial writes
        // enabled, a call may take only part; that part leaves the front and the loop goes on.
        const int size = static_cast<int>(std::min<qint64>(outgoing_.size(), 1 << 30));
        const int written = SSL_write(ssl_, outgoing_.constData(), size);
        if (written <= 0) {
            return waitsForSystem(written);
        }
        if (written == outgoing_.size()) {
            // Assigning an empty array gives up the buffer, where remove would keep its capacity.
            outgoing_ = {};
        } else {
            outgoing_.remove(0, written);
        }
    }
    return true;
}

void TlsConnection::close() {
    if (ssl_ == nullptr || closing_) {
        return;
    }
    closing_ = true;
    // With the handshake unfinished or nothing unsent, the connection ends at once. Otherwise
    // outgoing_ has up to kClosingLimitMs to drain before the timer aborts. closing_ also makes
    // send drop any further bytes.
    if (!ready_ || outgoing_.isEmpty()) {
        finishClosing();
        return;
    }
    closingLimit_ = new QTimer(this);
    closingLimit_->setSingleShot(true);
    connect(closingLimit_, &QTimer::timeout, this, &TlsConnection::abort);
    closingLimit_->start(kClosingLimitMs);
    writable();
}

void TlsConnection::finishClosing() {
    if (ready_) {
        // Tells the peer the end is meant; it need not answer.
        ERR_clear_error();
        SSL_shutdown(ssl_);
        ERR_clear_error();
    }
    // The result of the shutdown is ignored. abort frees the session and closes the descriptor.
    abort();
}

void TlsConnection::abort() {
    // A second call returns at once, because ssl_ is already null.
    if (ssl_ == nullptr) {
        return;
    }
    // Both notifiers are disabled before closeDescriptor, so neither fires on a descriptor number
    // the system may hand out again.
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    context_->forget(this);
    SSL_free(ssl_);
    ssl_ = nullptr;
    platform::closeDescriptor(descriptor_);
    outgoing_ = {};
    markClosed();
}

} // namespace tessel::server
