/*
 * Gives host-side code a way into a QZEditManager's private state: its engine, link, clock,
 * display link and export overrides. Work that touches the engine's document or the export
 * settings is passed to the manager's task thread, while the clock and display link are guarded by
 * mLinkMutex instead. Loading from text parses first, then goes through the overload that takes a
 * parsed value.
 */
#include <rapidjson/document.h>

#include "edit/model/EditFrameSource.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZJWEditManager.h"
#include "host/internal/QZEditManagerAccess.h"
#include "template/TemplateJson.h"

QZEdit::QZJWEditManager* QZEditManagerAccess::getManager(const QZEditManager& manager) {
    return manager.mEditManager.load();
}

std::shared_ptr<QZEditLink> QZEditManagerAccess::link(const QZEditManager& manager) {
    return manager.mEditLink;
}

bool QZEditManagerAccess::loadDocument(QZEditManager& manager, const std::string& json) {
    rapidjson::Document document;
    // Text that does not parse returns here, before playback is paused or the current edit
    // touched.
    if (Orvane::Core::TemplateJson::parse(document, json.data(), json.size()) !=
        Orvane::Core::TemplateJson::kParsed) {
        return false;
    }
    return loadDocument(manager, document);
}

bool QZEditManagerAccess::loadDocument(QZEditManager& manager, const rapidjson::Value& document) {
    if (!document.IsObject() || manager.mEditManager.load() == nullptr) {
        return false;
    }
    manager.pause();
    bool loaded = false;
    // The captures are references to this call's locals, and loaded is read right after, so the
    // task must have run before performOnTaskThread returns.
    manager.performOnTaskThread([&manager, &document, &loaded] {
        // Loaded again because the engine may have gone between the check above and this task;
        // loaded then stays false and no seek follows.
        if (QZEdit::QZJWEditManager* engine = manager.mEditManager.load()) {
            engine->internal()->loadFromJson(document);
            loaded = true;
        }
    });
    if (loaded) {
        manager.seek(0.0f);
    }
    return loaded;
}

void QZEditManagerAccess::performOnTaskThread(QZEditManager& manager, const std::function<void()>& task) {
    manager.performOnTaskThread(task);
}

void QZEditManagerAccess::setDisplayLinkClock(QZEditManager& manager,
                                              std::shared_ptr<Orvane::Platform::DisplayLinkClock> clock) {
    std::lock_guard<std::mutex> lock(manager.mLinkMutex);
    manager.mClock = std::move(clock);
}

const Orvane::Platform::DisplayLink* QZEditManagerAccess::displayLink(QZEditManager& manager) {
    std::lock_guard<std::mutex> lock(manager.mLinkMutex);
    // The lock covers only reading the pointer; the manager keeps ownership.
    return manager.mDisplayLink.get();
}

void QZEditManagerAccess::setExportTestHooks(QZEditManager& manager,
                                             const Orvane::Platform::ExportWriterTestHooks& hooks) {
    manager.performOnTaskThread([&manager, hooks] { manager.mExportHooks = hooks; });
}

void QZEditManagerAccess::setExportFrameSource(QZEditManager& manager, ExportSourceMaker maker) {
    // An empty maker brings back the default EditFrameSource at the next export's set-up.
    manager.performOnTaskThread([&manager, &maker] { manager.mExportSourceMaker = std::move(maker); });
}

void QZEditManagerAccess::setExportAudioManager(QZEditManager& manager,
                                                std::shared_ptr<QZEdit::QZJWAudioManager> audio) {
    // Null makes exportAudio() fall back to the engine's own audio manager.
    manager.performOnTaskThread([&manager, &audio] { manager.mExportAudio = std::move(audio); });
}
