#pragma once

// The edit manager's engine side, for the host layer's own classes, tools
// and tests: not part of what a host application sees.

#include <functional>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "host/QZEditManager.h"
#include "host/internal/QZEditLink.h"

namespace QZEdit {
class QZJWAudioManager;
class QZJWEditManager;
} // namespace QZEdit

struct QZEditManagerAccess {
    // The engine edit; null after stop().
    static QZEdit::QZJWEditManager* getManager(const QZEditManager& manager);

    // The link the host's wrappers use; null before the engine stood.
    static std::shared_ptr<QZEditLink> link(const QZEditManager& manager);

    // Pauses, replaces the edit by a project document on the task thread
    // (reading makes GL objects) and shows its first frame. The manager's
    // size and rate stay. Text that is not a JSON object changes nothing and
    // answers false, as does a call after stop().
    static bool loadDocument(QZEditManager& manager, const std::string& json);
    // The same for a document already parsed (a value that is no object
    // changes nothing and answers false).
    static bool loadDocument(QZEditManager& manager, const rapidjson::Value& document);

    // Runs the task on the task thread and waits; in place when called
    // there. Nothing runs after stop().
    static void performOnTaskThread(QZEditManager& manager, const std::function<void()>& task);

    // What paces the preview from the next start() on (real time when null).
    static void setDisplayLinkClock(QZEditManager& manager,
                                    std::shared_ptr<Orvane::Platform::DisplayLinkClock> clock);
    // The preview's display link: null before the first start() and after
    // stop(); the same one from start to start.
    static const Orvane::Platform::DisplayLink* displayLink(QZEditManager& manager);

    // Failures the next exports' writers force.
    static void setExportTestHooks(QZEditManager& manager, const Orvane::Platform::ExportWriterTestHooks& hooks);
    // Makes the next exports' frame sources over the edit (null: the edit's
    // own frame source reading its output texture); called on the task
    // thread at each export's set-up.
    using ExportSourceMaker =
        std::function<std::unique_ptr<QZEdit::EditFrameSource>(QZEdit::QZEditManagerInternal& edit)>;
    static void setExportFrameSource(QZEditManager& manager, ExportSourceMaker maker);
    // The sound the next exports pull instead of the edit's own (null: the
    // edit's); it must serve the edit's mix rate and channels.
    static void setExportAudioManager(QZEditManager& manager, std::shared_ptr<QZEdit::QZJWAudioManager> audio);
};
