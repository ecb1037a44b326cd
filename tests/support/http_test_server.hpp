/*
 * Serves scripted HTTP replies to tests and keeps what the clients sent. A new connection goes
 * from acceptPending() to read(), which gathers bytes until the request is complete, records it
 * and starts a timer; answer() then writes the reply and closes, and forget() drops the socket.
 * The state of each connection lives in a map keyed by its socket. Everything runs in event loop
 * callbacks on one thread, so there are no locks, and nothing moves while the test blocks that
 * loop.
 */
#pragma once

#include <chrono>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "support/qt_event_loop.hpp"

// A small HTTP/1.1 server on 127.0.0.1 for tests of the Qt layers (needs Qt
// Network): it records each request and answers it with the scripted reply,
// late, or never. One request per connection. It runs on the test thread's
// event loop, so the test must drive the loop (support/qt_event_loop.hpp).
namespace quillmark::test {

class HttpTestServer {
public:
    struct Reply {
        int statusCode = 200;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        // A silent peer: reads the request and never writes a byte.
        bool answers = true;

        static Reply silent()
        {
            Reply reply;
            reply.answers = false;
            return reply;
        }
    };

    struct Request {
        QByteArray method;
        QByteArray target;
        // Names in lower case, in the order received.
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Returns the first match, and an empty value when the header is missing, so a missing
        // header and an empty one look the same. The name must be given in lower case, as read()
        // stores it.
        QByteArray header(const QByteArray& lowerCaseName) const
        {
            for (const auto& [name, value] : headers) {
                if (name == lowerCaseName) {
                    return value;
                }
            }
            return {};
        }
    };

    HttpTestServer()
    {
        ensureCoreApplication();
        // Port 0 lets the system pick a free port, so servers running side by side do not collide;
        // url() reads the chosen one back.
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("test HTTP server cannot listen: " + m_server.errorString().toStdString());
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { acceptPending(); });
    }

    ~HttpTestServer()
    {
        m_server.close();
        for (auto& [socket, connection] : m_connections) {
            // The signals are cut first, because abort() can emit disconnected, and forget() would
            // then erase from the map this loop is walking.
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
            socket->abort();
            delete socket;
        }
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(m_server.serverPort()), path);
    }

    // Takes effect for requests completed from now on. read() copies the reply when a request is
    // complete, so one already waiting for its delay keeps the old reply.
    void setReply(Reply reply) { m_reply = std::move(reply); }
    const std::vector<Request>& requests() const { return m_requests; }
    // Requests whose client hung up before they were answered.
    int abandonedCount() const { return m_abandoned; }

    // The count is the total since the server was made, not the number still to come.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout)
    {
        return processEventsUntil([this, count] { return m_requests.size() >= count; }, timeout);
    }

private:
    // Tells forget() whether a client left before its answer: received is set once the whole
    // request is in, answered when the reply is about to be written.
    struct Connection {
        QByteArray buffer;
        bool received = false;
        bool answered = false;
    };

    void acceptPending()
    {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_connections[socket] = Connection{};
            // The socket is also the context object, so the handler goes away with it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] { forget(socket); });
        }
    }

    void read(QTcpSocket* socket)
    {
        auto& connection = m_connections[socket];
        // A request may arrive in pieces. Until it is complete, each call parses the whole buffer
        // afresh, and nothing is recorded.
        connection.buffer += socket->readAll();
        if (connection.received) {
            return;
        }
        const auto headerEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        Request request;
        // Splitting at the newline leaves a carriage return at the end of each line, which
        // trimmed() removes.
        const auto lines = connection.buffer.left(headerEnd).split('\n');
        const auto requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon < 0) {
                continue;
            }
            auto name = lines[i].left(colon).trimmed().toLower();
            auto value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") {
                contentLength = value.toLongLong();
            }
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        // Skips the four bytes of the blank line. With headerEnd at 40 and a Content-Length of 5,
        // the body starts at 44 and the buffer must hold 49 bytes.
        const auto bodyStart = headerEnd + 4;
        if (connection.buffer.size() < bodyStart + contentLength) {
            return;
        }
        request.body = connection.buffer.mid(bodyStart, contentLength);
        connection.received = true;
        m_requests.push_back(std::move(request));

        const Reply reply = m_reply;
        if (!reply.answers) {
            return;
        }
        // The timer is bound to the socket and does not fire once the socket has been deleted.
        // Even a delay of zero goes through the event loop, so the request is recorded before its
        // answer is written.
        QTimer::singleShot(reply.delay, socket, [this, socket, reply] { answer(socket, reply); });
    }

    void answer(QTcpSocket* socket, const Reply& reply)
    {
        // Set before the connection closes, so that forget() does not count this request as
        // abandoned.
        m_connections[socket].answered = true;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.statusCode) + " " + reason(reply.statusCode) + "\r\n";
        head += "Content-Type: application/json\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + reply.body);
        // Closes only after the bytes waiting to be written have gone out.
        socket->disconnectFromHost();
    }

    void forget(QTcpSocket* socket)
    {
        const auto found = m_connections.find(socket);
        if (found != m_connections.end()) {
            // A connection closed before its request was complete is not counted; one left waiting
            // by a silent reply is.
            if (found->second.received && !found->second.answered) {
                ++m_abandoned;
            }
            m_connections.erase(found);
        }
        // The call comes from the socket's own signal, so the socket must not be deleted until
        // control is back in the event loop.
        socket->deleteLater();
    }

    static QByteArray reason(int statusCode)
    {
        switch (statusCode) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    Reply m_reply;
    std::vector<Request> m_requests;
    std::map<QTcpSocket*, Connection> m_connections;
    int m_abandoned = 0;
    QTcpServer m_server;
};

// A local address where nothing listens: connections to it are refused.
inline QString refusingURL(const QString& path)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Read while the server still listens, since a closed server reports port 0.
    const auto port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(port), path);
}

} // namespace quillmark::test
