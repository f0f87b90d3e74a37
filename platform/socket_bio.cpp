/*
 * Gives OpenSSL a BIO method whose reads and writes go straight to a socket descriptor through
 * recv and send. The constructor registers the callbacks. bioFor makes a BIO that keeps the
 * descriptor in its data pointer, and each callback reads it back from there. No destroy callback
 * is set, so freeing a BIO leaves the descriptor open.
 */
#include "platform/socket_bio.h"

#include <cerrno>
#include <cstdint>
#include <openssl/bio.h>
#include <sys/socket.h>

namespace tessel::platform {

namespace {

int descriptorOf(BIO* bio) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool mustWait(ssize_t result) {
    return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

int writeToSocket(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t written =
        ::send(descriptorOf(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    // A call that would block or was interrupted is marked for retry, so OpenSSL reports that it
    // wants to write again rather than a failure.
    if (mustWait(written)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(written);
}

int readFromSocket(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t read = ::recv(descriptorOf(bio), data, static_cast<std::size_t>(size), 0);
    // recv returning 0 when the peer closes sets no retry flag, so OpenSSL sees the end of the
    // stream.
    if (mustWait(read)) {
        BIO_set_retry_read(bio);
    }
    return static_cast<int>(read);
}

long control(BIO*, int command, long, void*) {
    // Everything written is with the system already.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

} // namespace

SocketBioMethod::SocketBioMethod()
    : method_(BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tessel socket")) {
    if (method_ != nullptr &&
        (BIO_meth_set_write(method_, writeToSocket) != 1 ||
         BIO_meth_set_read(method_, readFromSocket) != 1 ||
         BIO_meth_set_ctrl(method_, control) != 1 || BIO_meth_set_create(method_, create) != 1)) {
        // If any setter fails, method_ is left null, so isValid() is false and bioFor() returns
        // null.
        BIO_meth_free(method_);
        method_ = nullptr;
    }
}

SocketBioMethod::~SocketBioMethod() {
    BIO_meth_free(method_);
}

bio_st* SocketBioMethod::bioFor(qintptr descriptor) const {
    if (method_ == nullptr) {
        return nullptr;
    }
    BIO* bio = BIO_new(method_);
    if (bio != nullptr) {
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)));
    }
    return bio;
}

} // namespace tessel::platform
