#pragma once
// A value or an error, for boundaries that report failure instead of throwing.
#include <QString>
#include <utility>
#include <variant>

namespace vornak {

template <typename E>
struct Unexpected {
    E error;
};

template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& e) { return {std::forward<E>(e)}; }

inline Unexpected<QString> failure(const QString& message) { return {message}; }

template <typename T, typename E = QString>
class Expected {
public:
    Expected(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    template <typename U>
    Expected(Unexpected<U> e) : data_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool hasValue() const { return data_.index() == 0; }
    explicit operator bool() const { return hasValue(); }
    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(data_); }
    T valueOr(T fallback) const { return hasValue() ? value() : std::move(fallback); }

private:
    std::variant<T, E> data_;
};

// Success without a value.
template <typename E>
class Expected<void, E> {
public:
    Expected() = default;
    template <typename U>
    Expected(Unexpected<U> e) : error_(E(std::move(e.error))), failed_(true) {}
    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }
    const E& error() const { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

using Status = Expected<void, QString>;

}  // namespace vornak
