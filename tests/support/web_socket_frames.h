#pragma once

#include <QByteArray>
#include <vector>

// WebSocket frames as a page's end writes and reads them, for tests and benchmarks.

// What the page's script asks of a door on loopback port to open its WebSocket.
inline QByteArray pageUpgradeRequest(quint16 port) {
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    return "GET /chat HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

// A client frame: masked, as every frame from a browser is.
inline QByteArray clientFrame(quint8 opcode, const QByteArray& payload) {
    QByteArray frame;
    frame.append(static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
        frame.append(static_cast<char>(0x80 | payload.size()));
    } else {
        frame.append(static_cast<char>(0x80 | 126));
        frame.append(static_cast<char>(payload.size() >> 8));
        frame.append(static_cast<char>(payload.size() & 0xff));
    }
    const QByteArray mask("\x12\x34\x56\x78", 4);
    frame.append(mask);
    for (qsizetype i = 0; i < payload.size(); ++i) {
        frame.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    }
    return frame;
}

// The payloads of the whole text frames at the front of buffer, taken out of
// it; a server's frames are unmasked, and other frames are dropped.
inline std::vector<QByteArray> takeServerTextFrames(QByteArray& buffer) {
    std::vector<QByteArray> texts;
    while (buffer.size() >= 2) {
        const auto opcode = static_cast<quint8>(buffer[0]) & 0x0f;
        qsizetype length = static_cast<quint8>(buffer[1]) & 0x7f;
        qsizetype head = 2;
        if (length == 126) {
            if (buffer.size() < 4) {
                break;
            }
            length = (static_cast<quint8>(buffer[2]) << 8) | static_cast<quint8>(buffer[3]);
            head = 4;
        } else if (length == 127) {
            if (buffer.size() < 10) {
                break;
            }
            length = 0;
            for (int i = 2; i < 10; ++i) {
                length = (length << 8) | static_cast<quint8>(buffer[i]);
            }
            head = 10;
        }
        if (buffer.size() < head + length) {
            break;
        }
        if (opcode == 0x1) {
            texts.push_back(buffer.mid(head, length));
        }
        buffer.remove(0, head + length);
    }
    return texts;
}
