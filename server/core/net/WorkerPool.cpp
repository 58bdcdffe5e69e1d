/*
 * A fixed set of threads shares two queues under one mutex: post and tryPost feed the ordinary
 * queue, postContinuation feeds a second queue that every worker empties first, and one condition
 * variable wakes idle workers for either. The pool begins stopped and drops posted work until
 * start runs. stop drains both queues, joins the threads and then drops work again. Each worker
 * closes its database connection as it exits.
 */
#include "server/core/net/WorkerPool.h"

#include "server/core/storage/Database.h"

#include <QtGlobal>
#include <exception>

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::start(int threads, Database* db) {
    std::lock_guard lock(m_mutex);
    // A second start while threads exist is ignored and keeps the first database and thread count.
    // Because stop swaps the threads out, the pool can be started again after a stop.
    if (!m_threads.empty()) return;
    m_db = db;
    m_stopping = false;
    m_stopped = false;
    const int n = threads < 1 ? 1 : threads;
    for (int i = 0; i < n; ++i)
        m_threads.emplace_back([this] { run(); });
}

void WorkerPool::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (auto& t : threads)
        if (t.joinable()) t.join();
    std::lock_guard lock(m_mutex);
    m_tasks.clear();
    m_continuations.clear();
    m_stopped = true;
}

bool WorkerPool::running() const {
    std::lock_guard lock(m_mutex);
    return !m_threads.empty() && !m_stopping;
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool WorkerPool::tryPost(std::function<void()> task, size_t maxWaiting) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped || m_tasks.size() >= maxWaiting) return false;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::postContinuation(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_continuations.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty() || !m_continuations.empty(); });
            // Continuations win whenever any are waiting. A queue is empty here only while
            // stopping, so workers keep taking tasks after stop begins and leave only once both
            // queues are empty.
            auto& from = m_continuations.empty() ? m_tasks : m_continuations;
            if (from.empty()) break;
            task = std::move(from.front());
            from.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            // A task reports its own failures; nothing may end the worker.
            qWarning("worker task failed: %s", e.what());
        } catch (...) {
            qWarning("worker task failed with an unknown exception");
        }
    }
    if (m_db) m_db->closeThreadConnection();
}
