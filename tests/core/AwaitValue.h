#pragma once
// Runs a task whose result type has no default constructor (QCoro::waitFor needs one).
#include "support/TestSupport.h"

#include <optional>

namespace vornak::test {

template <typename T>
QCoro::Task<std::optional<T>> wrapOptional(QCoro::Task<T> task) {
    co_return co_await std::move(task);
}

template <typename T>
T awaitValue(QCoro::Task<T>&& task) {
    return *runTask(wrapOptional(std::move(task)));
}

}  // namespace vornak::test
