#include "core/bridge/LibXrayWorker.h"

#include "common/Async.h"
#include "core/bridge/LibXrayLibrary.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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
            std::lock_guard lock(queue_->mutex);
            queue_->jobs.push_back({std::move(call), receiver});
        }
        queue_->wake.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->stopping = true;
            queue_->jobs.clear();
        }
        queue_->wake.notify_one();
    }

    const QString& path() const { return slot_.path(); }

protected:
    void run() override {
        // The thread's own share of the queue: a thread the system ends without letting it return
        // (Windows, at the exit of the process) keeps it, so the queue is never destroyed under a
        // waiter that is gone, which would wait for that waiter for ever.
        const std::shared_ptr<Queue> queue = queue_;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(queue->mutex);
                queue->wake.wait(lock, [&queue] { return queue->stopping || !queue->jobs.empty(); });
                if (queue->stopping) return;
                job = std::move(queue->jobs.front());
                queue->jobs.pop_front();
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
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool stopping = false;
    };
    LibXrayLibrarySlot slot_;  // touched by the worker thread only
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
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
