#include "backend/HttpResponseParser.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace vornak;
using State = HttpResponseParser::State;

namespace {

// `windowBits` as zlib takes them: 16 + 15 gzip, 15 zlib, -15 the bare stream.
QByteArray compressed(const QByteArray& plain, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(plain.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray withBody(const QByteArray& head, const QByteArray& body) {
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Case {
    const char* what;
    QByteArray wire;
    bool closeAtEnd = false;  // the peer closes after the bytes
    bool head = false;        // the answer to a HEAD request
    State state = State::complete;
    int status = 200;
    QByteArray body;
    qint64 cap = kDefaultMaxBodyBytes;  // the body cap the caller gives
    bool tooLarge = false;              // a failure for the cap
};

// Feeds the bytes at once and one byte at a time: an answer must read the same however the network
// cuts it, and the same again when its body streams into a sink instead of being held.
void expectParsed(const Case& c) {
    for (const auto [byteByByte, streamed] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true},
                                              std::pair{true, true}}) {
        SCOPED_TRACE(std::string(c.what) + (byteByByte ? " (byte by byte)" : " (at once)") + (streamed ? " streamed" : ""));
        HttpResponseParser parser(c.head, c.cap);
        QByteArray sunk;
        int heads = 0;
        if (streamed) {
            auto sink = std::make_shared<HttpBodySink>();
            sink->head = [&](const RawHttpAnswer&) { ++heads; };
            sink->write = [&](const char* data, qsizetype size) {
                sunk.append(data, size);
                return true;
            };
            parser.setBodySink(sink);
        }
        if (byteByByte) {
            for (char b : c.wire)
                if (parser.feed(QByteArray(1, b)) != State::reading) break;
        } else {
            parser.feed(c.wire);
        }
        if (c.closeAtEnd) parser.finish();
        ASSERT_EQ(parser.state(), c.state) << parser.error().toStdString();
        EXPECT_EQ(parser.bodyTooLarge(), c.tooLarge) << parser.error().toStdString();
        if (c.state != State::complete) continue;
        EXPECT_EQ(parser.answer().status, c.status);
        EXPECT_EQ(streamed ? sunk : parser.answer().body, c.body);
        if (streamed) {
            EXPECT_TRUE(parser.answer().body.isEmpty());
            EXPECT_EQ(heads, 1);
        }
    }
}

}  // namespace

TEST(HttpResponseParserTest, FramingOfTheBody) {
    const Case cases[] = {
        {"content length", withBody("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", R"({"ok":true})"), false, false,
         State::complete, 200, R"({"ok":true})"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\nX-Sum: 1\r\n\r\n",
         false, false, State::complete, 200, "hello world"},
        {"body up to the close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, false, State::complete, 200, "all of it"},
        {"interim answer before the real one", withBody("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n", "made"), false,
         false, State::complete, 201, "made"},
        {"no body after 204", "HTTP/1.1 204 No Content\r\n\r\n", false, false, State::complete, 204, ""},
        {"no body after 304 despite a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, false,
         State::complete, 304, ""},
        {"no body for HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false, true, State::complete, 200, ""},
        {"bare line ends", "HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno", false, false, State::complete, 404, "no"},
        {"HTTP/1.0 answer", "HTTP/1.0 200 OK\r\n\r\nold", true, false, State::complete, 200, "old"},
        {"equal repeated lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok", false, false,
         State::complete, 200, "ok"},
    };
    for (const Case& c : cases) expectParsed(c);
}

TEST(HttpResponseParserTest, BrokenOrCutAnswersFail) {
    const Case cases[] = {
        {"closed before any byte", "", true, false, State::failed, 0, {}},
        {"closed inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true, false, State::failed, 0, {}},
        {"closed inside the chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true, false, State::failed, 0, {}},
        {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Le", true, false, State::failed, 0, {}},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, false, State::failed, 0, {}},
        {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false, false,
         State::failed, 0, {}},
        {"length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, false, State::failed, 0, {}},
        {"chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false,
         State::failed, 0, {}},
        {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", false,
         false, State::failed, 0, {}},
        {"endless head", "HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(70 * 1024, 'a'), false, false, State::failed, 0, {}},
    };
    for (const Case& c : cases) expectParsed(c);
}

TEST(HttpResponseParserTest, CompressedBodiesAreInflatedWithinBounds) {
    const QByteArray json = R"({"servers":[{"tag":"de-1"},{"tag":"nl-1"}],"padding":")" + QByteArray(4000, 'x') + "\"}";
    const QByteArray gzip = compressed(json, 16 + MAX_WBITS);
    const QByteArray zeros = compressed(QByteArray(11 * 1024 * 1024, '\0'), 16 + MAX_WBITS);
    const Case cases[] = {
        {"gzip", withBody("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", gzip), false, false, State::complete, 200, json},
        {"gzip in chunks",
         "HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\nTransfer-Encoding: chunked\r\n\r\n" +
             QByteArray::number(gzip.size(), 16) + "\r\n" + gzip + "\r\n0\r\n\r\n",
         false, false, State::complete, 200, json},
        {"deflate in its zlib wrapping", withBody("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n", compressed(json, MAX_WBITS)),
         false, false, State::complete, 200, json},
        {"deflate as the bare stream", withBody("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n", compressed(json, -MAX_WBITS)),
         false, false, State::complete, 200, json},
        {"unknown coding handed on", withBody("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\n", "raw"), false, false,
         State::complete, 200, "raw"},
        {"cut gzip", withBody("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", gzip.left(gzip.size() / 2)), false, false,
         State::failed, 0, {}},
    };
    for (const Case& c : cases) expectParsed(c);

    // A few kilobytes that would become 11 MiB in memory.
    HttpResponseParser parser;
    EXPECT_EQ(parser.feed(withBody("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", zeros)), State::failed);
    EXPECT_TRUE(parser.bodyTooLarge());
}

TEST(HttpResponseParserTest, HeadersKeepTheirOrderAndAnyCase) {
    HttpResponseParser parser;
    parser.feed("HTTP/1.1 302 Found\r\nlocation: /api/v1/health\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Long: one\r\n two\r\n"
                "Content-Length: 0\r\n\r\n");
    ASSERT_EQ(parser.state(), State::complete);
    EXPECT_EQ(parser.answer().header("Location"), QByteArray("/api/v1/health"));
    EXPECT_EQ(parser.answer().header("X-Long"), QByteArray("one two"));
    EXPECT_EQ(parser.answer().headers.size(), 5);
    EXPECT_EQ(parser.answer().headers[2].second, QByteArray("b=2"));
}

TEST(HttpResponseParserTest, LimitsHoldAsTheBytesArrive) {
    constexpr qint64 cap = 1024;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    QByteArray interims;
    for (int i = 0; i < HttpResponseParser::kMaxInterimAnswers; ++i) interims += "HTTP/1.1 100 Continue\r\n\r\n";
    QByteArray shortLines;  // header lines of 100 bytes up to the block's size
    while (shortLines.size() + 102 + ok.size() + 2 <= HttpResponseParser::kMaxHeadBytes)
        shortLines += "X-Pad: " + QByteArray(91, 'a') + "\r\n";
    const QByteArray longLine = "X-Long: " + QByteArray(HttpResponseParser::kMaxHeaderLineBytes - 8, 'a');
    // None of the failing answers is complete: each fails on the bytes before its end, not at the
    // close, and without a close.
    const Case cases[] = {
        {"a body of exactly the cap", withBody(ok, QByteArray(cap, 'b')), false, false, State::complete, 200,
         QByteArray(cap, 'b'), cap},
        {"a length above the cap, before any body byte", ok + "Content-Length: 1025\r\n\r\n", false, false,
         State::failed, 0, {}, cap, true},
        {"a chunk of 7fffffffffffffff bytes", chunked + "7fffffffffffffff\r\n", false, false, State::failed, 0, {},
         kDefaultMaxBodyBytes, true},
        {"a chunk size of seventeen digits", chunked + "00000000000000001\r\n", false, false, State::failed, 0, {}},
        {"chunks past the cap", chunked + "258\r\n" + QByteArray(600, 'c') + "\r\n258\r\n", false, false,
         State::failed, 0, {}, cap, true},
        {"a body up to the close, past the cap", ok + "\r\n" + QByteArray(cap + 1, 'd'), false, false, State::failed,
         0, {}, cap, true},
        {"a body up to the close, at the cap", ok + "\r\n" + QByteArray(cap, 'd'), true, false, State::complete, 200,
         QByteArray(cap, 'd'), cap},
        {"gzip that inflates past the cap",
         withBody(ok + "Content-Encoding: gzip\r\n", compressed(QByteArray(cap + 1, '\0'), 16 + MAX_WBITS)), false,
         false, State::failed, 0, {}, cap, true},
        {"the most interim answers", interims + withBody(ok, "x"), false, false, State::complete, 200, "x"},
        {"one interim answer more", interims + "HTTP/1.1 103 Early Hints\r\n\r\n", false, false, State::failed, 0, {}},
        {"a header block of short lines at its size", ok + shortLines + "\r\n", false, true, State::complete, 200, {}},
        {"a header block of short lines past its size", ok + shortLines + "X-More: " + QByteArray(200, 'm') + "\r\n",
         false, false, State::failed, 0, {}},
        {"a header line at its length", ok + longLine + "\r\n\r\n", false, true, State::complete, 200, {}},
        {"a header line past its length", ok + longLine + "aa", false, false, State::failed, 0, {}},
    };
    for (const Case& c : cases) expectParsed(c);
}
