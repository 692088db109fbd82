#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace QZEdit {
class QZEditManagerInternal;
class QZJWComposite;
class QZJWEditManager;
} // namespace QZEdit

// Whether the engine edit behind a host's wrappers still lives. Wrappers
// keep only ids and this link; every wrapper call holds a Use while it
// touches the engine. Tear-down invalidates the link, waiting for the calls
// in flight, before it deletes the engine, so no wrapper ever reaches freed
// memory, even after the manager is gone.
//
// A Use of a live edit also holds the edit's draw lock: the host's calls
// never change the edit under a draw, a seek or an export's frame on the
// task thread. A call under a Use never waits for the task thread, which may
// be waiting for the lock.
//
// A call takes one Use and hands it to the lookups it makes (the internal
// operations taking a Use); it never takes a second one while holding the
// first.
class QZEditLink {
public:
    explicit QZEditLink(QZEdit::QZJWEditManager* engine) : mEngine(engine) {}

    QZEditLink(const QZEditLink&) = delete;
    QZEditLink& operator=(const QZEditLink&) = delete;

    // Marks the edit gone; returns once no call holds a Use.
    void invalidate();

    class Use {
    public:
        Use() = default;
        explicit operator bool() const { return mEngine != nullptr; }
        // Null when the edit is gone.
        QZEdit::QZJWEditManager* engine() const { return mEngine; }
        QZEdit::QZEditManagerInternal* internal() const;
        // The edit itself for its own uuid, otherwise its sub-composite of
        // that id; null when there is none or the edit is gone.
        QZEdit::QZJWComposite* composite(const std::string& id) const;

    private:
        friend class QZEditLink;
        std::shared_lock<std::shared_mutex> mLock;
        // Taken after mLock, given back before it.
        std::unique_lock<std::recursive_mutex> mDrawLock;
        QZEdit::QZJWEditManager* mEngine = nullptr;
    };

    // An empty Use for a null or invalidated link.
    static Use use(const std::shared_ptr<QZEditLink>& link);

private:
    std::shared_mutex mMutex;
    QZEdit::QZJWEditManager* mEngine;
};
