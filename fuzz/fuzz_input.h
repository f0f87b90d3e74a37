#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Reads a fuzzer's bytes as a script: numbers and texts, taken in order, and
// nothing (zeros, empty texts) once the bytes are used up.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }

    // A text of up to maxLength bytes, its length given by the next byte.
    std::string text(std::size_t maxLength = 255) {
        std::size_t length = byte();
        if (length > maxLength) {
            length = maxLength;
        }
        length = std::min(length, size_ - std::min(size_, position_));
        std::string result(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return result;
    }

    // A text of up to maxLength bytes, its length given by the next two bytes.
    std::string longText(std::size_t maxLength) {
        const std::size_t high = byte();
        std::size_t length = ((high << 8) | byte()) % (maxLength + 1);
        length = std::min(length, size_ - std::min(size_, position_));
        std::string result(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return result;
    }

    // Everything not read yet.
    std::string rest() {
        std::string result(reinterpret_cast<const char*>(data_ + position_),
                           size_ - std::min(size_, position_));
        position_ = size_;
        return result;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Stops the fuzzer with a message when a rule of the chat is broken.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
