// One ordered effect list of a render track, the common part of its five
// effect managers: a mutex-guarded list, copies for another track, list
// operations, the list's JSON array and the chain of stages that each take
// the previous stage's picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/values/QZJsonWriter.h"
#include "foundation/Log.h"

namespace QZEdit {

template <class Impl, class Public> class QZEffectList {
public:
    explicit QZEffectList(QZRenderTrackImpl* track) : mTrack(track) {}
    // Copies every effect of `other`, in order, for `track`.
    QZEffectList(QZRenderTrackImpl* track, QZEffectList& other) : mTrack(track) {
        std::lock_guard<std::mutex> lock(other.mMutex);
        for (const auto& effect : other.mEffects) {
            mEffects.emplace_back(static_cast<Impl*>(effect->copyFor(track)));
        }
    }
    QZEffectList(const QZEffectList&) = delete;
    QZEffectList& operator=(const QZEffectList&) = delete;
    virtual ~QZEffectList() { clearEffects(); }

    // 0 inserts in front; a negative position or one at or past the end
    // appends. The effect kept, or null for none.
    Impl* insert(std::unique_ptr<Impl> effect, int index) {
        if (effect == nullptr) {
            return nullptr;
        }
        Impl* kept = effect.get();
        std::lock_guard<std::mutex> lock(mMutex);
        if (index < 0 || index >= static_cast<int>(mEffects.size())) {
            mEffects.push_back(std::move(effect));
        } else {
            mEffects.insert(mEffects.begin() + index, std::move(effect));
        }
        return kept;
    }
    Impl* insertCopy(const Impl* source, int index) {
        return source != nullptr ? insert(std::unique_ptr<Impl>(static_cast<Impl*>(source->copyFor(mTrack))), index)
                                 : nullptr;
    }
    Impl* find(const std::string& id) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& effect : mEffects) {
            if (effect->uuid() == id) {
                return effect.get();
            }
        }
        return nullptr;
    }
    // Appends, in list order, to what `out` holds.
    void list(std::vector<Public*>& out) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& effect : mEffects) {
            out.push_back(effect.get());
        }
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEffects.size();
    }
    bool remove(const std::string& id) {
        std::unique_ptr<Impl> removed;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto it = std::find_if(mEffects.begin(), mEffects.end(),
                                   [&id](const std::unique_ptr<Impl>& e) { return e->uuid() == id; });
            if (it == mEffects.end()) {
                return false;
            }
            removed = std::move(*it);
            mEffects.erase(it);
        }
        QZDeferEffectDeletion(mTrack, std::move(removed));
        return true;
    }

    // The chain, on the render thread: each stage takes the previous one's
    // output; an empty chain hands its input on.
    void setSourceTexture(Orvane::Core::GLTexture texture) { mInput = texture; }
    void draw(const Orvane::Core::TimeUnit& local) {
        Orvane::Core::GLTexture texture = mInput;
        for (Impl* effect : snapshot()) {
            texture = effect->process(texture, local);
        }
        mOutput = texture;
    }
    Orvane::Core::GLTexture getOutputTexture() const { return mOutput; }

    void unprepare() {
        for (Impl* effect : snapshot()) {
            effect->unprepare();
        }
    }
    void updateTimeline() {
        for (Impl* effect : snapshot()) {
            effect->updateTimeLine();
        }
    }
    // Under the list's mutex: an effect removed meanwhile may be deleted on
    // the render thread.
    void markTrackContentChanged() {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& effect : mEffects) {
            effect->markTrackContentChanged();
        }
    }
    void generateSourceTime(const Orvane::Core::TimeUnit& local,
                            std::map<std::string, std::vector<double>>& times) {
        for (Impl* effect : snapshot()) {
            effect->generateSourceTime(local, times);
        }
    }

protected:
    // {"<key>": [effect, ...]}, under the list's mutex: a save on the host's
    // thread must not meet an effect the render thread deletes.
    void writeJson(QZJsonWriter& writer, const char* key) {
        std::lock_guard<std::mutex> lock(mMutex);
        writer.StartObject();
        writer.Key(key);
        writer.StartArray();
        for (const auto& effect : mEffects) {
            effect->toJson(writer);
        }
        writer.EndArray();
        writer.EndObject();
    }
    // Effects are built from resource packages; no package of these kinds
    // can be read yet, so each entry is skipped with a warning.
    void readJson(const rapidjson::Value& value, const char* key) {
        if (!value.IsObject()) {
            return;
        }
        auto member = value.FindMember(key);
        if (member == value.MemberEnd() || !member->value.IsArray()) {
            return;
        }
        const rapidjson::SizeType skipped = member->value.Size();
        if (skipped > 0) {
            Orvane::Core::JWLogWarn("Effect list \"%s\": %u entries skipped, their kind cannot be loaded",
                                    key, static_cast<unsigned>(skipped));
        }
    }
    // Null for an effect without package: it would never draw.
    static std::unique_ptr<Impl> keepIfValid(std::unique_ptr<Impl> made) {
        return made != nullptr && made->isValid() ? std::move(made) : nullptr;
    }
    // An effect read from a document is kept also when its "pack" no longer
    // loads, so that the pack is written back as it was read.
    static std::unique_ptr<Impl> keepIfReadable(std::unique_ptr<Impl> made) {
        return made != nullptr && (made->isValid() || made->hasUnusablePack()) ? std::move(made) : nullptr;
    }
    std::vector<Impl*> snapshot() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<Impl*> out;
        out.reserve(mEffects.size());
        for (const auto& effect : mEffects) {
            out.push_back(effect.get());
        }
        return out;
    }
    // Deletes the effects first to last, at once: for a manager's
    // destructor, when nothing draws them any more.
    void clearEffects() {
        for (auto& effect : mEffects) {
            effect.reset();
        }
        mEffects.clear();
    }

    QZRenderTrackImpl* mTrack;
    std::mutex mMutex;
    std::vector<std::unique_ptr<Impl>> mEffects;
    Orvane::Core::GLTexture mInput;
    Orvane::Core::GLTexture mOutput;
};

} // namespace QZEdit
