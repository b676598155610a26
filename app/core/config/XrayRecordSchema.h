#pragma once
// The configuration records are plain structs of optional fields. Each record describes itself
// with one table (key, kind, member), and a single reader and writer walk those tables. That keeps
// the reading rules (strict JSON types, whole numbers cut toward zero, absent == null) and the
// writing rules (table order, absent fields left out, no nulls) in one place for every record.
#include "common/Expected.h"
#include "common/Json.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornak {

// A JSON object read into typed values, in the object's key order.
template <typename T>
class OrderedMap {
public:
    using Entry = std::pair<QString, T>;

    // A key that is already there keeps its place and takes the new value.
    void insert(const QString& key, T value) {
        if (T* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        entries_.emplace_back(key, std::move(value));
    }
    // For keys known to be new (the keys of one JSON object are unique).
    void append(const QString& key, T value) { entries_.emplace_back(key, std::move(value)); }
    const T* find(const QString& key) const {
        for (const auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    T* find(const QString& key) {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // False when the key was not there.
    bool remove(const QString& key) {
        const auto n = std::erase_if(entries_, [&key](const Entry& e) { return e.first == key; });
        return n > 0;
    }
    template <typename Pred>
    void removeIf(Pred pred) {
        std::erase_if(entries_, [&pred](const Entry& e) { return pred(e.first, e.second); });
    }
    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<Entry> entries_;
};

namespace schema {

// Thrown inside the table readers only; the public fromJson turns it into an error value.
struct ReadFailure {
    QString message;
};

using Path = std::string;
Path child(const Path& path, const char* key);
Path child(const Path& path, const std::string& key);
Path element(const Path& path, size_t index);
[[noreturn]] void typeFailure(const Path& path, const char* wanted, const Json& got);

template <typename R>
struct Field {
    const char* key;
    // Called only for a member that is there and not null.
    std::function<void(R&, const Json&, const Path&)> read;
    // Adds the member to `out` when the field is set (and its write condition holds).
    std::function<void(const R&, Json&)> write;
};

template <typename R>
using Table = std::vector<Field<R>>;

// How one kind of value is read from and written to JSON.
template <typename T>
struct Kind;

template <>
struct Kind<QString> {
    static QString read(const Json& v, const Path& p) {
        if (!v.is_string()) typeFailure(p, "text", v);
        return qstr(v);
    }
    static Json write(const QString& s) { return jsonString(s); }
};

template <>
struct Kind<qint64> {
    static qint64 read(const Json& v, const Path& p);
    static Json write(qint64 n) { return Json(n); }
};

template <>
struct Kind<double> {
    static double read(const Json& v, const Path& p) {
        if (!v.is_number()) typeFailure(p, "number", v);
        return v.get<double>();
    }
    static Json write(double d) { return Json(d); }
};

template <>
struct Kind<bool> {
    static bool read(const Json& v, const Path& p) {
        if (!v.is_boolean()) typeFailure(p, "true or false", v);
        return v.get<bool>();
    }
    static Json write(bool b) { return Json(b); }
};

// A strict list of texts: every element must be a string.
template <>
struct Kind<QStringList> {
    static QStringList read(const Json& v, const Path& p);
    static Json write(const QStringList& list);
};

// A raw object, kept exactly as read.
template <>
struct Kind<Json> {
    static Json read(const Json& v, const Path& p) {
        if (!v.is_object()) typeFailure(p, "object", v);
        return v;
    }
    static Json write(const Json& v) { return v; }
};

template <typename T>
struct Kind<OrderedMap<T>> {
    static OrderedMap<T> read(const Json& v, const Path& p) {
        if (!v.is_object()) typeFailure(p, "object", v);
        OrderedMap<T> out;
        for (auto it = v.begin(); it != v.end(); ++it) out.append(fromStd(it.key()), Kind<T>::read(it.value(), child(p, it.key())));
        return out;
    }
    static Json write(const OrderedMap<T>& map) {
        Json out = Json::object();
        for (const auto& [key, value] : map) out[key.toStdString()] = Kind<T>::write(value);
        return out;
    }
};

template <typename R>
concept HasTable = requires { { R::table() } -> std::same_as<const Table<R>&>; };

template <typename R>
concept IsMarker = requires { requires R::isMarker; };

template <HasTable R>
R readFields(const Json& obj, const Path& path) {
    R record{};
    for (const Field<R>& f : R::table()) {
        auto it = obj.find(f.key);
        if (it == obj.end() || it->is_null()) continue;
        f.read(record, *it, child(path, f.key));
    }
    return record;
}

template <HasTable R>
Json writeFields(const R& record) {
    Json out = Json::object();
    // Members keep insertion order in a vector whose keys are const: growing it copies every key.
    out.get_ref<Json::object_t&>().reserve(R::table().size());
    for (const Field<R>& f : R::table()) f.write(record, out);
    return out;
}

template <HasTable R>
struct Kind<R> {
    static R read(const Json& v, const Path& p) {
        if (!v.is_object()) typeFailure(p, "object", v);
        return readFields<R>(v, p);
    }
    static Json write(const R& r) { return writeFields(r); }
};

// A section whose presence is all that counts: any object reads, an empty object is written.
template <IsMarker R>
struct Kind<R> {
    static R read(const Json& v, const Path& p) {
        if (!v.is_object()) typeFailure(p, "object", v);
        return R{};
    }
    static Json write(const R&) { return Json::object(); }
};

// A list of records: an array whose elements are all objects.
template <typename R>
struct Kind<std::vector<R>> {
    static std::vector<R> read(const Json& v, const Path& p) {
        if (!v.is_array()) typeFailure(p, "array", v);
        std::vector<R> out;
        out.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) out.push_back(Kind<R>::read(v[i], element(p, i)));
        return out;
    }
    static Json write(const std::vector<R>& list) {
        Json out = Json::array();
        for (const R& r : list) out.push_back(Kind<R>::write(r));
        return out;
    }
};

// The usual field: read by its kind, written whenever it is set.
template <typename R, typename T>
Field<R> field(const char* key, std::optional<T> R::*member) {
    return {key, [member](R& r, const Json& v, const Path& p) { r.*member = Kind<T>::read(v, p); },
            [member, key](const R& r, Json& out) {
                if (r.*member) out[key] = Kind<T>::write(*(r.*member));
            }};
}

// A text written only when it is not empty.
template <typename R>
Field<R> nonEmptyTextField(const char* key, std::optional<QString> R::*member) {
    Field<R> f = field(key, member);
    f.write = [member, key](const R& r, Json& out) {
        if (r.*member && !(r.*member)->isEmpty()) out[key] = jsonString(*(r.*member));
    };
    return f;
}

// A port, port range or port list in the core's rule syntax. The core takes a single port as a JSON
// number as well, and public client configurations mostly write it so: a whole number reads as its
// decimal text; the field is always written as text.
QString readPortText(const Json& value, const Path& path);

template <typename R>
Field<R> portTextField(const char* key, std::optional<QString> R::*member) {
    Field<R> f = field(key, member);
    f.read = [member](R& r, const Json& v, const Path& p) { r.*member = readPortText(v, p); };
    return f;
}

// Lenient list of texts (see readTextList): never fails, unusable values leave the field absent.
std::optional<QStringList> readTextList(const Json& value);

template <typename R>
Field<R> textListField(const char* key, std::optional<QStringList> R::*member) {
    Field<R> f = field(key, member);
    f.read = [member](R& r, const Json& v, const Path&) { r.*member = readTextList(v); };
    return f;
}

// A flag or a number kept as read; anything else leaves the field absent and is never written.
template <typename R>
Field<R> flagOrNumberField(const char* key, std::optional<Json> R::*member) {
    return {key,
            [member](R& r, const Json& v, const Path&) {
                if (v.is_boolean() || v.is_number()) r.*member = v;
            },
            [member, key](const R& r, Json& out) {
                if (r.*member && ((r.*member)->is_boolean() || (r.*member)->is_number())) out[key] = *(r.*member);
            }};
}

}  // namespace schema

// Base of every record: fromJson/toJson through the record's table. fromJson takes a decoded
// object; a wrong JSON type anywhere gives an error that names the path of the offending value.
template <typename R>
struct JsonRecord {
    static Expected<R> fromJson(const Json& obj) {
        try {
            return schema::Kind<R>::read(obj, {});
        } catch (const schema::ReadFailure& e) {
            return failure(e.message);
        }
    }
    Json toJson() const { return schema::writeFields(static_cast<const R&>(*this)); }
    bool operator==(const JsonRecord&) const = default;
};

// Lets a record be put into a larger JSON value directly (`Json j = record;`).
template <typename R>
    requires std::derived_from<R, JsonRecord<R>>
void to_json(Json& j, const R& record) {
    j = record.toJson();
}
template <schema::IsMarker R>
void to_json(Json& j, const R&) {
    j = Json::object();
}

}  // namespace vornak
