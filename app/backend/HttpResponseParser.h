#pragma once
// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive: the status line, the
// header fields, and a body framed by its length, by chunks or by the end of the connection. A
// gzip or deflate body is inflated once it is complete.
//
// Everything here is read from a peer that may be hostile, so nothing grows without a bound: the
// header block, each of its lines, the number of interim answers and the body (as received and
// once inflated) all have limits, checked as the bytes arrive. Each byte is looked at a bounded
// number of times however the network cuts the stream.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace vornak {

// What any one answer's body may hold unless the caller says otherwise, and the smaller cap of
// the backend's small JSON answers.
inline constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;
inline constexpr qint64 kSmallJsonMaxBodyBytes = 1024 * 1024;

// A header field name as HTTP/1.1 allows it: visible ASCII without ':' or spaces.
bool isHttpToken(const QByteArray& name);

struct RawHttpAnswer {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;  // in arrival order
    QByteArray body;                                   // decoded

    // The first field of that name, in any case; empty when there is none.
    QByteArray header(const QByteArray& name) const;
};

// Takes the body of the final answer as it arrives instead of holding it (a large download),
// so the parser keeps no more than one network read. `head` sees the final answer's status and
// fields before any of its body; `write` gets the body with its content coding undone, piece by
// piece, and answers false to end the exchange (a failed write). The caps still count every byte.
struct HttpBodySink {
    std::function<void(const RawHttpAnswer& head)> head;
    std::function<bool(const char* data, qsizetype size)> write;
};

class StreamInflater;

class HttpResponseParser {
public:
    enum class State { reading, complete, failed };

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;         // the block, line ends included
    static constexpr qsizetype kMaxHeaderLineBytes = 16 * 1024;   // one line, its line end not
    static constexpr qsizetype kMaxChunkLineBytes = 4096;
    static constexpr int kMaxInterimAnswers = 8;

    // `bodyless`: the answer to a HEAD request, which never carries a body. `maxBodyBytes`: the
    // most the body may hold, on the wire and once inflated (a body of exactly that size passes).
    explicit HttpResponseParser(bool bodyless = false, qint64 maxBodyBytes = kDefaultMaxBodyBytes);
    ~HttpResponseParser();
    // Streams the body into `sink` (set before the first feed); answer().body then stays empty.
    void setBodySink(std::shared_ptr<HttpBodySink> sink) { sink_ = std::move(sink); }

    State feed(const QByteArray& bytes);
    // The peer closed the connection: completes an answer whose body runs to the end of it.
    State finish();

    State state() const { return state_; }
    bool receivedAnything() const { return received_; }
    // The failure was the body passing its cap (announced, received or inflated).
    bool bodyTooLarge() const { return tooLarge_; }
    const RawHttpAnswer& answer() const { return answer_; }
    const QString& error() const { return error_; }
    qint64 maxBodyBytes() const { return maxBody_; }

private:
    enum class Phase { head, fixedBody, chunkSize, chunkData, chunkEnd, trailers, untilClose };

    void process();
    bool readHead();
    bool parseHead(qsizetype from, qsizetype to);
    bool readLine(qsizetype limit, QByteArray* line);
    bool takeBody();
    bool takeUntilClose();
    void startBody();
    void complete();
    void fail(QString error);
    void failTooLarge(QString error);
    // Hands received body bytes on: to the sink (decoded) or into the held body.
    bool keepBody(const char* data, qsizetype size);

    bool bodyless_;
    qint64 maxBody_;
    State state_ = State::reading;
    Phase phase_ = Phase::head;
    bool received_ = false;
    bool tooLarge_ = false;
    // Unread bytes are buffer_[pos_, end); the line search goes on from scan_ (pos_ <= scan_), so
    // no byte is searched twice while a line or header block grows.
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype scan_ = 0;
    qsizetype lineStart_ = 0;  // the header line being read
    qint64 remaining_ = 0;
    qsizetype trailerBytes_ = 0;
    int interimAnswers_ = 0;
    RawHttpAnswer answer_;
    QString error_;
    std::shared_ptr<HttpBodySink> sink_;
    std::unique_ptr<StreamInflater> inflater_;
    qint64 wireBody_ = 0;  // body bytes as received (the cap's count, sink or not)
};

}  // namespace vornak
