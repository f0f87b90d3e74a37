#pragma once

#include <QtGlobal>

struct bio_st;
struct bio_method_st;

namespace tessel::platform {

// OpenSSL's reading and writing on a connected, non-blocking socket, as its
// own socket BIO does them, except that writing to a peer that has gone is an
// error and never a signal that ends the program. Keep it alive while any BIO
// made from it lives.
class SocketBioMethod {
public:
    SocketBioMethod();
    ~SocketBioMethod();
    SocketBioMethod(const SocketBioMethod&) = delete;
    SocketBioMethod& operator=(const SocketBioMethod&) = delete;

    bool isValid() const { return method_ != nullptr; }
    // A BIO on descriptor, which stays open when the BIO is freed; null when
    // none could be made.
    bio_st* bioFor(qintptr descriptor) const;

private:
    bio_method_st* method_;
};

} // namespace tessel::platform
