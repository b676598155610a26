#include "common/Json.h"

#include <cmath>
#include <limits>

namespace vornak {

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

QByteArray dumpJsonBytes(const Json& value, int indent) { return QByteArray::fromStdString(dumpJson(value, indent)); }

Json jsonString(const QString& s) {
    // Nearly every text of a configuration is ASCII: it is narrowed in place, without the UTF-8
    // encoder's intermediate buffer.
    const qsizetype size = s.size();
    const QChar* chars = s.constData();
    std::string ascii(static_cast<size_t>(size), '\0');
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80) return Json(s.toStdString());
        ascii[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    return Json(std::move(ascii));
}

namespace {
// Parsing is iterative, but copying, comparing and writing a value recurse once per level: text
// nested deeper than this would exhaust the stack later, far from where it came in.
constexpr int kMaxJsonDepth = 512;

// The library's own tree builder behind a depth gate: every value (and key) may sit inside at most
// kMaxJsonDepth containers. A parse callback could do the same, but the library then searches the
// parent for dropped members at the end of every object, which grows with the square of a long
// array of objects.
class DepthLimitedBuilder {
public:
    using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

    explicit DepthLimitedBuilder(Json& root) : builder_(root) {}

    bool null() { return admit() && builder_.null(); }
    bool boolean(bool v) { return admit() && builder_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return admit() && builder_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return admit() && builder_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& text) { return admit() && builder_.number_float(v, text); }
    bool string(Json::string_t& v) { return admit() && builder_.string(v); }
    bool binary(Json::binary_t& v) { return admit() && builder_.binary(v); }
    bool key(Json::string_t& k) { return admit() && builder_.key(k); }
    bool start_object(std::size_t n) {
        if (!admit()) return false;
        ++open_;
        return builder_.start_object(n);
    }
    bool start_array(std::size_t n) {
        if (!admit()) return false;
        ++open_;
        return builder_.start_array(n);
    }
    bool end_object() {
        --open_;
        return builder_.end_object();
    }
    bool end_array() {
        --open_;
        return builder_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return builder_.parse_error(position, token, e);  // throws
    }

    bool tooDeep() const { return tooDeep_; }

private:
    bool admit() {
        tooDeep_ = open_ > kMaxJsonDepth;
        return !tooDeep_;
    }

    Builder builder_;
    int open_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

Expected<Json> parseJson(std::string_view text) {
    try {
        Json root;
        DepthLimitedBuilder builder(root);
        const bool complete = Json::sax_parse(text.begin(), text.end(), &builder);
        if (builder.tooDeep()) return failure(QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth));
        if (!complete) return failure(QStringLiteral("incomplete JSON"));
        return root;
    } catch (const Json::exception& e) {
        return failure(QString::fromUtf8(e.what()));
    }
}

void readObjectMembers(std::string_view text,
                       const std::function<bool(const std::string& key, const Json& value)>& member) {
    bool open = false;
    bool stopped = false;
    std::string key;
    Json::parser_callback_t onEvent = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (stopped) return false;
        if (depth == 0 && event == Json::parse_event_t::object_start) open = true;
        if (!open || depth != 1) return true;
        switch (event) {
            case Json::parse_event_t::key:
                key = parsed.get<std::string>();
                break;
            case Json::parse_event_t::value:
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                stopped = !member(key, parsed);
                return false;  // the member is handed over; the parser need not keep it
            default:
                break;
        }
        return true;
    };
    try {
        [[maybe_unused]] const Json rest = Json::parse(text.begin(), text.end(), onEvent, false);
    } catch (const Json::exception&) {
        // A fault ends the reading; what was handed over stays.
    }
}

Expected<Json> parseJson(const QByteArray& text) { return parseJson(std::string_view(text.constData(), text.size())); }

namespace json {

namespace {
QString typeError(const char* key, const char* wanted, const Json& v) {
    return QStringLiteral("%1: expected %2, got %3").arg(QString::fromUtf8(key), QString::fromUtf8(wanted), QString::fromUtf8(v.type_name()));
}
const Json* member(const Json& obj, const char* key, bool nullIsMissing) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    if (nullIsMissing && it->is_null()) return nullptr;
    return &*it;
}
}  // namespace

Expected<qint64> toInt(const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return failure(QStringLiteral("integer out of range"));
        return v.get<qint64>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            return failure(QStringLiteral("number out of range"));
        return static_cast<qint64>(std::trunc(d));
    }
    return failure(QStringLiteral("expected integer, got %1").arg(QString::fromUtf8(v.type_name())));
}

Expected<double> toDouble(const Json& v) {
    if (v.is_number()) return v.get<double>();
    return failure(QStringLiteral("expected number, got %1").arg(QString::fromUtf8(v.type_name())));
}

Expected<std::optional<qint64>> optInt(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<qint64>{};
    auto r = toInt(*v);
    if (!r) return failure(typeError(key, "integer", *v));
    return std::optional<qint64>{*r};
}

Expected<std::optional<double>> optDouble(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<double>{};
    if (!v->is_number()) return failure(typeError(key, "number", *v));
    return std::optional<double>{v->get<double>()};
}

Expected<std::optional<bool>> optBool(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<bool>{};
    if (!v->is_boolean()) return failure(typeError(key, "boolean", *v));
    return std::optional<bool>{v->get<bool>()};
}

Expected<std::optional<QString>> optString(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<QString>{};
    if (!v->is_string()) return failure(typeError(key, "string", *v));
    return std::optional<QString>{qstr(*v)};
}

Expected<std::optional<QStringList>> optStringList(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<QStringList>{};
    if (!v->is_array()) return failure(typeError(key, "array", *v));
    QStringList out;
    for (const auto& item : *v) {
        if (!item.is_string()) return failure(typeError(key, "array of strings", *v));
        out << qstr(item);
    }
    return std::optional<QStringList>{out};
}

}  // namespace json
}  // namespace vornak
