#pragma once
// The part of the protocol-buffers wire format that the core's list files use: varints and
// length-delimited fields, written bottom-up into byte builders and read as views of the input.
// The reader trusts nothing: every length is checked against what is left before it is used, and
// no arithmetic on a length can overflow.
#include "routing/GeoErrors.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vornak {

inline constexpr int kWireVarint = 0;
inline constexpr int kWireFixed64 = 1;
inline constexpr int kWireBytes = 2;
inline constexpr int kWireFixed32 = 5;

class GeoWireWriter {
public:
    // Shortest form.
    void varint(quint64 value) {
        char buffer[10];
        out_.append(buffer, putVarint(buffer, value) - buffer);
    }
    static char* putVarint(char* to, quint64 value) {
        while (value >= 0x80) {
            *to++ = static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        *to++ = static_cast<char>(value);
        return to;
    }
    static char* putTag(char* to, int field, int wireType) {
        return putVarint(to, (static_cast<quint64>(field) << 3) | static_cast<quint64>(wireType));
    }
    // Room for `size` more bytes at the end, for a caller that writes a field in place.
    char* extend(qsizetype size) {
        const qsizetype at = out_.size();
        out_.resize(at + size);
        return out_.data() + at;
    }
    void varintField(int field, quint64 value) {
        tag(field, kWireVarint);
        varint(value);
    }
    void bytesField(int field, QByteArrayView bytes) {
        bytesHeader(field, static_cast<quint64>(bytes.size()));
        out_.append(bytes);
    }
    // The tag and length of a length-delimited field whose bytes the caller appends next.
    void bytesHeader(int field, quint64 size) {
        tag(field, kWireBytes);
        varint(size);
    }
    // The text as UTF-8; ASCII, what list values nearly always are, is copied without a converted
    // string in between.
    void textField(int field, QStringView text) {
        const qsizetype start = out_.size();
        bytesHeader(field, static_cast<quint64>(text.size()));
        const qsizetype at = out_.size();
        out_.resize(at + text.size());
        char* to = out_.data() + at;
        for (QChar c : text) {
            if (c.unicode() >= 0x80) {
                out_.resize(start);
                return bytesField(field, text.toUtf8());
            }
            *to++ = static_cast<char>(c.unicode());
        }
    }
    void reserve(qsizetype size) { out_.reserve(size); }
    qsizetype size() const { return out_.size(); }
    static qsizetype varintSize(quint64 value) {
        qsizetype n = 1;
        for (; value >= 0x80; value >>= 7) ++n;
        return n;
    }
    const QByteArray& bytes() const { return out_; }
    QByteArray take() { return std::move(out_); }
    // Empties the builder but keeps its memory, for building one small message after another.
    void reset() { out_.resize(0); }

private:
    void tag(int field, int wireType) { varint((static_cast<quint64>(field) << 3) | static_cast<quint64>(wireType)); }
    QByteArray out_;
};

struct GeoWireField {
    quint64 number = 0;
    int wireType = 0;
    quint64 varint = 0;    // wire type 0
    QByteArrayView bytes;  // wire types 1, 2 and 5: the payload
};

class GeoWireReader {
public:
    explicit GeoWireReader(QByteArrayView data) : data_(data) {}
    bool atEnd() const { return pos_ >= data_.size(); }

    // The next field with its payload. Fails with "varint" (the data ends inside a varint, or one
    // runs past 10 bytes), "length" (a length that is negative or reaches past the end), "skip" (a
    // fixed-size payload past the end) or "wire type" (3, 4, 6, 7).
    GeoWireField next() {
        GeoWireField field;
        const quint64 tag = varint();
        field.number = tag >> 3;
        field.wireType = static_cast<int>(tag & 7);
        switch (field.wireType) {
            case kWireVarint:
                field.varint = varint();
                break;
            case kWireFixed64:
                field.bytes = take(8, "skip");
                break;
            case kWireFixed32:
                field.bytes = take(4, "skip");
                break;
            case kWireBytes:
                field.bytes = take(varint(), "length");
                break;
            default:
                throw GeoFormatError(QStringLiteral("wire type"));
        }
        return field;
    }

private:
    quint64 varint() {
        // Tags and short lengths take one byte: nearly every varint of a list file.
        if (pos_ < data_.size() && !(static_cast<quint8>(data_[pos_]) & 0x80))
            return static_cast<quint8>(data_[pos_++]);
        quint64 value = 0;
        for (int i = 0; i < 10; ++i) {
            if (atEnd()) throw GeoFormatError(QStringLiteral("varint"));
            const auto byte = static_cast<quint8>(data_[pos_++]);
            // At shift 63 only the lowest bit still fits; the rest is lost, as the format allows.
            value |= static_cast<quint64>(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80)) return value;
        }
        throw GeoFormatError(QStringLiteral("varint"));
    }
    // A length of 2^63 or more is negative to a signed reader; both it and an overlong one are
    // bigger than what is left, which is compared before anything is added.
    QByteArrayView take(quint64 count, const char* error) {
        const auto left = static_cast<quint64>(data_.size() - pos_);
        if (count > left) throw GeoFormatError(QString::fromLatin1(error));
        const QByteArrayView out = data_.sliced(pos_, static_cast<qsizetype>(count));
        pos_ += static_cast<qsizetype>(count);
        return out;
    }

    QByteArrayView data_;
    qsizetype pos_ = 0;
};

}  // namespace vornak
