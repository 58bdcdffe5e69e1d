#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Database;

// A few threads that run client requests. Each thread keeps its own database connection
// (opened on first use) and closes it when the pool stops.
class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void start(int threads, Database* db);
    // Runs what is queued, then joins the threads.
    void stop();
    void post(std::function<void()> task);
    // As post, unless `maxWaiting` tasks wait already: then nothing is queued and false returned.
    bool tryPost(std::function<void()> task, size_t maxWaiting);
    // Work that continues an answer already under way (the next slice of a long answer whose
    // queue has drained): run before anything posted with post(), in its own order. When many
    // log in at once, each one's organisation stream then goes out as soon as its client reads
    // it, instead of waiting behind every password check queued after it.
    void postContinuation(std::function<void()> task);
    bool running() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::deque<std::function<void()>> m_continuations;
    std::vector<std::thread> m_threads;
    Database* m_db = nullptr;
    bool m_stopping = false;
    bool m_stopped = true;
};
