#include "core/bridge/LibXrayWorker.h"

#include "common/Async.h"
#include "core/bridge/LibXrayLibrary.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace vornak {

namespace {

struct CallState {
    std::string request;
    std::optional<Expected<QString, LibXrayError>> result;
    AsyncEvent done;
};

class WorkerThread : public QThread {
public:
    WorkerThread(QString path, QString logicalName) : slot_(std::move(path), std::move(logicalName)) {}

    void post(std::shared_ptr<CallState> call, QObject* receiver) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(call), receiver});
        }
        wake_.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_one();
    }

    const QString& path() const { return slot_.path(); }

protected:
    void run() override {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            auto result = cgoInvoke(slot_, job.call->request);
            job.call->request.clear();
            job.call->request.shrink_to_fit();
            job.call->result.emplace(std::move(result));
            // Completion is handed to the caller's thread. The receiver outlives this thread (the
            // owner joins the thread first), and its pending events die with it.
            QMetaObject::invokeMethod(
                job.receiver, [call = job.call]() { call->done.set(); }, Qt::QueuedConnection);
        }
    }

private:
    struct Job {
        std::shared_ptr<CallState> call;
        QObject* receiver = nullptr;
    };
    LibXrayLibrarySlot slot_;  // touched by the worker thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
};

}  // namespace

struct LibXrayWorker::Impl {
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    std::unique_ptr<WorkerThread> thread;
};

LibXrayWorker::LibXrayWorker(QString libraryPath, QString logicalName) : d(std::make_unique<Impl>()) {
    d->thread = std::make_unique<WorkerThread>(std::move(libraryPath), std::move(logicalName));
    d->thread->setObjectName(QStringLiteral("shared"));
    d->thread->start();
}

LibXrayWorker::~LibXrayWorker() {
    d->thread->stop();
    d->thread->wait();
}

QString LibXrayWorker::libraryPath() const { return d->thread->path(); }

QCoro::Task<Expected<QString, LibXrayError>> LibXrayWorker::run(std::string requestUtf8) {
    auto call = std::make_shared<CallState>();
    call->request = std::move(requestUtf8);
    d->thread->post(call, d->receiver.get());
    co_await call->done.wait();
    co_return std::move(*call->result);
}

}  // namespace vornak
