#include "backend/HttpResponseParser.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

namespace vornak {
namespace {

// An inflated body may pass this size only while it stays within kMaxInflation times its
// compressed size, whatever cap the caller gave: a few kilobytes must not become a large caller
// cap's worth of memory.
constexpr qsizetype kInflationCheckFrom = 10 * 1024 * 1024;
constexpr qsizetype kMaxInflation = 40;

enum class InflateResult { done, broken, tooLarge };

InflateResult inflateInto(const QByteArray& in, int windowBits, qint64 cap, QByteArray* out) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return InflateResult::broken;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = static_cast<uInt>(in.size());
    char chunk[32 * 1024];
    int rc = Z_OK;
    InflateResult result = InflateResult::done;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            result = InflateResult::broken;  // also a stream that ends before its end mark
            break;
        }
        const auto produced = static_cast<qsizetype>(sizeof chunk - z.avail_out);
        if (out->size() + produced > cap) {
            result = InflateResult::tooLarge;
            break;
        }
        out->append(chunk, produced);
        if (out->size() > kInflationCheckFrom && out->size() > kMaxInflation * in.size()) {
            result = InflateResult::tooLarge;
            break;
        }
    }
    inflateEnd(&z);
    return result;
}

// The body with its content coding undone; unknown codings are handed on as they came.
std::optional<QByteArray> decodeContent(const QByteArray& body, const QByteArray& coding, qint64 cap,
                                        InflateResult* result) {
    const QByteArray c = coding.trimmed().toLower();
    *result = InflateResult::done;
    if (body.isEmpty() || c.isEmpty() || c == "identity") return body;
    QByteArray out;
    if (c == "gzip" || c == "x-gzip") {
        *result = inflateInto(body, 16 + MAX_WBITS, cap, &out);
    } else if (c == "deflate") {
        // Meant to be zlib-wrapped; some servers send the bare stream.
        *result = inflateInto(body, MAX_WBITS, cap, &out);
        if (*result == InflateResult::broken) {
            out.clear();
            *result = inflateInto(body, -MAX_WBITS, cap, &out);
        }
    } else {
        return body;
    }
    if (*result != InflateResult::done) return std::nullopt;
    return out;
}

// A chunk size: 1 to 16 hex digits (an extension after ";" is ignored).
std::optional<quint64> chunkSize(const QByteArray& line) {
    const QByteArray digits = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
    if (digits.isEmpty() || digits.size() > 16) return std::nullopt;
    quint64 value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<quint64>(d);
    }
    return value;
}

QString kib(qint64 bytes) { return QString::number(bytes / 1024) + QStringLiteral(" KiB"); }

}  // namespace

// Undoes a gzip or deflate coding piece by piece for a body sink, with the same caps as a held body.
class StreamInflater {
public:
    enum class Kind { gzip, deflate };
    StreamInflater(Kind kind, qint64 cap) : kind_(kind), cap_(cap) {}
    ~StreamInflater() {
        if (started_) inflateEnd(&z_);
    }

    InflateResult feed(const char* data, qsizetype size, const HttpBodySink& sink) {
        if (ended_) return size == 0 ? InflateResult::done : InflateResult::broken;  // bytes after the end mark
        if (!started_) {
            // Deflate is meant to be zlib-wrapped; some servers send the bare stream. A zlib header
            // is a byte with method 8 and a check value that makes the first two bytes divisible by 31.
            int bits = 16 + MAX_WBITS;
            if (kind_ == Kind::deflate) {
                if (size < 2) {
                    pending_.append(data, size);
                    if (pending_.size() < 2) return InflateResult::done;
                    const QByteArray first = pending_;
                    pending_.clear();
                    return feed(first.constData(), first.size(), sink);
                }
                const auto b0 = static_cast<unsigned char>(data[0]), b1 = static_cast<unsigned char>(data[1]);
                bits = ((b0 & 0x0F) == 8 && ((b0 << 8) | b1) % 31 == 0) ? MAX_WBITS : -MAX_WBITS;
            }
            if (inflateInit2(&z_, bits) != Z_OK) return InflateResult::broken;
            started_ = true;
        }
        inWire_ += size;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = static_cast<uInt>(size);
        char chunk[32 * 1024];
        while (z_.avail_in > 0 && !ended_) {
            z_.next_out = reinterpret_cast<Bytef*>(chunk);
            z_.avail_out = sizeof chunk;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return InflateResult::broken;
            const auto produced = static_cast<qsizetype>(sizeof chunk - z_.avail_out);
            out_ += produced;
            if (out_ > cap_ || (out_ > kInflationCheckFrom && out_ > kMaxInflation * inWire_)) return InflateResult::tooLarge;
            if (produced > 0 && !sink.write(chunk, produced)) return InflateResult::broken;
            if (rc == Z_STREAM_END) ended_ = true;
            if (rc == Z_BUF_ERROR && produced == 0) break;
        }
        if (ended_ && z_.avail_in > 0) return InflateResult::broken;
        return InflateResult::done;
    }
    // The body ended: whole only when the stream reached its end mark.
    bool complete() const { return ended_ || (!started_ && pending_.isEmpty() && inWire_ == 0); }

private:
    Kind kind_;
    qint64 cap_;
    z_stream z_{};
    bool started_ = false;
    bool ended_ = false;
    QByteArray pending_;
    qint64 inWire_ = 0;
    qint64 out_ = 0;
};

HttpResponseParser::HttpResponseParser(bool bodyless, qint64 maxBodyBytes) : bodyless_(bodyless), maxBody_(maxBodyBytes) {}
HttpResponseParser::~HttpResponseParser() = default;

bool HttpResponseParser::keepBody(const char* data, qsizetype size) {
    wireBody_ += size;
    if (!sink_) {
        answer_.body.append(data, size);
        return true;
    }
    if (size == 0) return true;
    if (!inflater_) {
        if (!sink_->write(data, size)) {
            fail(QStringLiteral("the body could not be kept"));
            return false;
        }
        return true;
    }
    switch (inflater_->feed(data, size, *sink_)) {
        case InflateResult::done: return true;
        case InflateResult::tooLarge: failTooLarge(QStringLiteral("the answer inflates past its cap of ") + kib(maxBody_)); return false;
        case InflateResult::broken: fail(QStringLiteral("the answer's coded body is broken or could not be kept")); return false;
    }
    return false;
}

bool isHttpToken(const QByteArray& name) {
    if (name.isEmpty()) return false;
    for (char c : name)
        if (c <= 0x20 || c >= 0x7F || c == ':') return false;
    return true;
}

QByteArray RawHttpAnswer::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

HttpResponseParser::State HttpResponseParser::feed(const QByteArray& bytes) {
    if (state_ != State::reading) return state_;
    if (!bytes.isEmpty()) received_ = true;
    buffer_ += bytes;
    process();
    if (state_ != State::reading) {
        buffer_ = QByteArray();
        pos_ = scan_ = lineStart_ = 0;
    } else if (pos_ > 0) {
        // Once per arrival, not per line: many small chunks in one read cost one move.
        buffer_.remove(0, pos_);
        scan_ -= pos_;
        lineStart_ -= pos_;
        pos_ = 0;
    }
    return state_;
}

HttpResponseParser::State HttpResponseParser::finish() {
    if (state_ != State::reading) return state_;
    if (phase_ == Phase::untilClose) {
        complete();
    } else {
        fail(received_ ? QStringLiteral("connection closed before the answer was complete")
                       : QStringLiteral("connection closed without an answer"));
    }
    return state_;
}

void HttpResponseParser::process() {
    while (state_ == State::reading) {
        switch (phase_) {
            case Phase::head:
                if (!readHead()) return;
                break;
            case Phase::fixedBody:
                if (!takeBody()) return;
                if (state_ != State::reading) return;
                complete();
                return;
            case Phase::chunkSize: {
                QByteArray line;
                if (!readLine(kMaxChunkLineBytes, &line)) return;
                const std::optional<quint64> size = chunkSize(line);
                if (!size) return fail(QStringLiteral("bad chunk size"));
                if (*size > static_cast<quint64>(maxBody_ - wireBody_))
                    return failTooLarge(QStringLiteral("a chunk takes the body past its cap of ") + kib(maxBody_));
                remaining_ = static_cast<qint64>(*size);
                phase_ = *size == 0 ? Phase::trailers : Phase::chunkData;
                break;
            }
            case Phase::chunkData:
                if (!takeBody()) return;
                if (state_ != State::reading) return;
                phase_ = Phase::chunkEnd;
                break;
            case Phase::chunkEnd: {
                QByteArray line;
                if (!readLine(kMaxChunkLineBytes, &line)) return;
                if (!line.isEmpty()) return fail(QStringLiteral("chunk without its line end"));
                phase_ = Phase::chunkSize;
                break;
            }
            case Phase::trailers: {
                QByteArray line;
                if (!readLine(kMaxHeaderLineBytes, &line)) return;
                trailerBytes_ += line.size() + 2;
                if (trailerBytes_ > kMaxHeadBytes) return fail(QStringLiteral("trailer too large"));
                if (line.isEmpty()) return complete();
                break;
            }
            case Phase::untilClose:
                takeUntilClose();
                return;
        }
    }
}

bool HttpResponseParser::readLine(qsizetype limit, QByteArray* line) {
    const qsizetype end = buffer_.indexOf('\n', scan_);
    if (end < 0) {
        scan_ = buffer_.size();
        if (buffer_.size() - pos_ > limit) fail(QStringLiteral("line too long"));
        return false;
    }
    if (end - pos_ > limit) {
        fail(QStringLiteral("line too long"));
        return false;
    }
    *line = buffer_.mid(pos_, end - pos_);
    if (line->endsWith('\r')) line->chop(1);
    pos_ = scan_ = end + 1;
    return true;
}

bool HttpResponseParser::readHead() {
    // The header block ends with its first empty line ("\r\n" or a bare "\n").
    for (;;) {
        const qsizetype newline = buffer_.indexOf('\n', scan_);
        const qsizetype lineEnd = newline < 0 ? buffer_.size() : newline;
        if (lineEnd - lineStart_ > kMaxHeaderLineBytes + 1) {  // + 1: its "\r"
            fail(QStringLiteral("a header line is longer than ") + kib(kMaxHeaderLineBytes));
            return false;
        }
        if ((newline < 0 ? buffer_.size() : newline + 1) - pos_ > kMaxHeadBytes) {
            fail(QStringLiteral("the header block is larger than ") + kib(kMaxHeadBytes));
            return false;
        }
        if (newline < 0) {
            scan_ = buffer_.size();
            return false;
        }
        const qsizetype length = newline - lineStart_;
        const bool empty = length == 0 || (length == 1 && buffer_[lineStart_] == '\r');
        scan_ = lineStart_ = newline + 1;
        if (empty) break;
    }
    const qsizetype from = pos_;
    pos_ = scan_;
    return parseHead(from, scan_);
}

bool HttpResponseParser::parseHead(qsizetype from, qsizetype to) {
    const QList<QByteArray> lines = buffer_.mid(from, to - from).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || statusLine.value(1).size() != 3 || !ok || status < 100) {
        fail(QStringLiteral("not an HTTP/1.1 answer"));
        return false;
    }
    RawHttpAnswer head;
    head.status = status;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        if ((line[0] == ' ' || line[0] == '\t') && !head.headers.isEmpty()) {
            head.headers.last().second += ' ' + line.trimmed();  // a folded continuation line
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        if (colon <= 0 || !isHttpToken(name)) {
            fail(QStringLiteral("bad header line"));
            return false;
        }
        head.headers.append({name, line.mid(colon + 1).trimmed()});
    }
    answer_ = std::move(head);
    if (status == 101) {
        fail(QStringLiteral("unexpected protocol switch"));
        return false;
    }
    if (status < 200) {
        // An interim answer (100 Continue, 103): the real one follows, unless the peer only
        // keeps the exchange open with them.
        if (++interimAnswers_ > kMaxInterimAnswers) {
            fail(QStringLiteral("more than ") + QString::number(kMaxInterimAnswers) + QStringLiteral(" interim answers"));
            return false;
        }
        return true;
    }
    startBody();
    return state_ == State::reading;
}

void HttpResponseParser::startBody() {
    const int status = answer_.status;
    if (sink_) {
        if (sink_->head) sink_->head(answer_);
        const QByteArray coding = answer_.header("Content-Encoding").trimmed().toLower();
        if (coding == "gzip" || coding == "x-gzip")
            inflater_ = std::make_unique<StreamInflater>(StreamInflater::Kind::gzip, maxBody_);
        else if (coding == "deflate")
            inflater_ = std::make_unique<StreamInflater>(StreamInflater::Kind::deflate, maxBody_);
    }
    if (bodyless_ || status == 204 || status == 304) return complete();
    const QByteArray transfer = answer_.header("Transfer-Encoding").trimmed().toLower();
    if (!transfer.isEmpty()) {
        // Chunked as the last coding frames the body; any other transfer coding runs to the close.
        phase_ = transfer.split(',').last().trimmed() == "chunked" ? Phase::chunkSize : Phase::untilClose;
        return;
    }
    std::optional<qint64> length;
    for (const auto& [name, value] : answer_.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
        const QByteArray digits = value.trimmed();
        bool ok = !digits.isEmpty();
        for (char c : digits) ok = ok && c >= '0' && c <= '9';
        const qint64 n = ok ? digits.toLongLong(&ok) : -1;
        if (!ok || (length && *length != n)) return fail(QStringLiteral("bad Content-Length"));
        length = n;
    }
    if (!length) {
        phase_ = Phase::untilClose;
        return;
    }
    if (*length > maxBody_) {
        return failTooLarge(QStringLiteral("the answer announces ") + QString::number(*length) +
                            QStringLiteral(" bytes, more than its cap of ") + kib(maxBody_));
    }
    remaining_ = *length;
    phase_ = Phase::fixedBody;
    if (remaining_ == 0) complete();
}

bool HttpResponseParser::takeBody() {
    const qsizetype take = static_cast<qsizetype>(std::min<qint64>(remaining_, buffer_.size() - pos_));
    const qsizetype from = pos_;
    pos_ = scan_ = pos_ + take;
    remaining_ -= take;
    if (!keepBody(buffer_.constData() + from, take)) return true;  // failed: the caller sees the state
    return remaining_ == 0;
}

bool HttpResponseParser::takeUntilClose() {
    const qsizetype available = buffer_.size() - pos_;
    if (wireBody_ + available > maxBody_) {
        failTooLarge(QStringLiteral("the body runs past its cap of ") + kib(maxBody_));
        return false;
    }
    const qsizetype from = pos_;
    pos_ = scan_ = buffer_.size();
    return keepBody(buffer_.constData() + from, available);
}

void HttpResponseParser::complete() {
    if (sink_) {
        if (inflater_ && !inflater_->complete())
            return fail(QStringLiteral("the answer's ") + QString::fromLatin1(answer_.header("Content-Encoding").trimmed().toLower()) +
                        QStringLiteral(" body is broken"));
        state_ = State::complete;
        return;
    }
    InflateResult result = InflateResult::done;
    const QByteArray coding = answer_.header("Content-Encoding");
    auto decoded = decodeContent(answer_.body, coding, maxBody_, &result);
    if (result == InflateResult::broken)
        return fail(QStringLiteral("the answer's ") + QString::fromLatin1(coding.trimmed().toLower()) +
                    QStringLiteral(" body is broken"));
    if (result == InflateResult::tooLarge)
        return failTooLarge(QStringLiteral("the answer inflates past its cap of ") + kib(maxBody_));
    answer_.body = std::move(*decoded);
    state_ = State::complete;
}

void HttpResponseParser::fail(QString error) {
    error_ = std::move(error);
    state_ = State::failed;
}

void HttpResponseParser::failTooLarge(QString error) {
    tooLarge_ = true;
    answer_.body = QByteArray();
    fail(std::move(error));
}

}  // namespace vornak
