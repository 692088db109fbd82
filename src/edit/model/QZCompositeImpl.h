// One timeline of an edit (see QZJWComposite): owns its groups and tracks and
// draws into a render composition, a CompositeComp of its own or, for the
// edit's base composite, the edit's render manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "edit/model/QZJWComposite.h"
#include "foundation/TimeUnit.h"
#include "gpu/GLObject.h"
#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {
class RenderAVLayer;
class RenderComp;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZAudioManagerImpl;
class QZEditManagerInternal;
class QZRenderTrackImpl;
class QZTrackGroupImpl;

class QZCompositeImpl : public QZJWComposite {
public:
    // Where one showing of this composite (a drawn media track showing it,
    // through every composite above) puts its timeline in the edit's root
    // timeline, for sound.
    struct QZAudioExtraData {
        double offset = 0.0;
        double start = 0.0;
        double end = std::numeric_limits<double>::max();
        // The product of the speeds on the way, held to the range a sound
        // plays at (Orvane::Audio::kMinPlaybackFactor..kMaxPlaybackFactor).
        double speed = 1.0;
        bool operator==(const QZAudioExtraData& other) const;
    };
    // The showings of one composite that are heard, each a mixer entry for
    // every sound of the composite: a composite shown again and again at
    // every level of a tower would otherwise have a number of showings
    // doubling with each level. Showings one after another are all heard
    // up to kMaxSoundShowings in all; of those sounding at one moment, the
    // earliest kMaxSoundShowingsAtOnce (by start, then end, offset and
    // speed, so the same whatever the tracks' ids).
    static constexpr size_t kMaxSoundShowingsAtOnce = 16;
    static constexpr size_t kMaxSoundShowings = 1024;
    // Why showings of a composite went unheard, as settled last.
    enum class ShowingsCut { None, AtOnce, InAll };
    // Keeps the showings heard of `showings` (any order), earliest first;
    // says what was cut.
    static ShowingsCut heardShowings(std::vector<QZAudioExtraData>& showings);

    // A sub-composite of its own size and rate.
    QZCompositeImpl(QZEditManagerInternal* manager, int width, int height, double fps, int64_t frames);
    // A sub-composite that follows the edit's size and rate.
    QZCompositeImpl(QZEditManagerInternal* manager, int64_t frames);
    // Without a render composition: the edit manager's own base.
    explicit QZCompositeImpl(QZEditManagerInternal* manager);
    // A sub-composite read from its document object.
    QZCompositeImpl(QZEditManagerInternal* manager, const rapidjson::Value& value);
    // A copy: same size and length under a new id, copies of the tracks in
    // the same groups.
    QZCompositeImpl(QZEditManagerInternal* manager, QZCompositeImpl* source);
    ~QZCompositeImpl() override;

    QZJWEditManager* editManager() override;
    int width() override;
    int height() override;
    int fps() override;
    int64_t frames() override;
    double duration() override;
    double contentMaxTime(bool withoutAudio) override;
    std::string uuid() override;
    QZJWTrackGroup* addGroupAtIndex(int index) override;
    QZJWTrackGroup* group(const std::string& id) override;
    QZJWTrackGroup* groupAtIndex(int index) override;
    void moveGroupTo(const std::string& id, int index) override;
    void deleteGroup(const std::string& id) override;
    std::list<QZJWTrackGroup*> groups() override;
    void setDurationInFrame(int64_t frames) override;
    void setDuration(double seconds) override;
    bool setCurrentTime(double seconds) override;
    bool setCurrentFrame(int64_t frame) override;
    bool isComeToEnd() override;
    bool stepForward() override;
    int64_t currentFrame() override;
    void draw() override;
    unsigned int outputTexture() override;
    void deleteTrack(const std::string& id) override;
    QZJWTrack* cloneTrack(const std::string& id) override;
    QZJWTrack* cloneTrack(QZJWTrack* source) override;
    // -500 while the edit's sound is off; else as the audio manager says.
    QZJWAudioTrack* createAudioTrack(const QZJWResource& resource, double duration,
                                     QZJW_ERROR_CODE* error) override;
    // -201 for an invalid resource, -202 for another kind than media file,
    // texture or composite.
    QZJWTrack* createMediaTrack(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) override;
    // -201 for an invalid resource or a sticker that cannot be built, -202
    // for another kind than sticker.
    QZJWTrack* createStickerTrack(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) override;
    QZJWTrack* createTextTrack(double duration, QZJW_ERROR_CODE* error) override;
    QZJWTrack* track(const std::string& id) override;
    std::map<std::string, QZJWTrack*> tracks() override;
    QZJWTrack* hitTest(float x, float y) override;
    QZJWTrack* hitTest(float x, float y, QZJWTrackType type) override;
    std::vector<QZJWTrack*> hitTestEx(float x, float y) override;
    std::vector<QZJWTrack*> hitTestEx(float x, float y, QZJWTrackType type) override;

    // The composite's object of the project document.
    virtual void toJson(QZJsonWriter& writer);
    virtual void loadFromJson(const rapidjson::Value& value);

    // Keeps `comp` as the render composition, clearing the composite first
    // when it had one.
    void setCurrentComp(Orvane::Core::RenderComp* comp);
    QZEditManagerInternal* internalEditManager() const { return mManager; }
    Orvane::Core::RenderComp* renderComp() const { return mRenderComp; }
    bool isEditManager();
    bool isFollow() const { return mFollow; }
    // Whether the document reader rescales this composite's tracks.
    bool needRescale();
    // The showings of this composite, as the structure last settled, in a
    // copy taken under the mappings' lock: the mix reads them on the sound
    // thread while host edits replace them. The base has one, its own
    // timeline; a composite no drawn track shows has none and is not heard.
    std::vector<QZAudioExtraData> audioShowings() const;
    // A track of this composite showing a composite came, went, moved, or
    // changed its speed, enable state or group: every showing of the edit
    // settles again. While a document loads, once at its end; a composite
    // taken out of the edit changes nothing.
    void showingsChanged();
    // Asked of the base: each composite's showings, handed down from the
    // base through the drawn tracks (enabled and in a group) that show
    // it, parents before children; then the nesting settles on the same
    // tracks.
    void settleShowings();
    // Taken out of the edit: shown nowhere, so its own sound stops at once.
    void dropShowings();
    // Whether `target` is this composite or one shown, at any depth, through
    // this one's media tracks: a track of `target` showing this composite
    // would show it inside itself.
    bool reaches(QZCompositeImpl* target);
    // Shown past the nesting limit as the structure last settled: neither
    // drawn nor heard (read by the mixer's thread too).
    bool pastNestingLimit() const { return mPastNestingLimit.load(std::memory_order_relaxed); }
    // A track of a document object; stored on success. Error -1 when none is
    // made or it is not valid.
    QZJWTrack* createTrackFromJson(const rapidjson::Value& value, QZJW_ERROR_CODE* error);
    // Takes a new track of this composite into the track map. A track whose
    // id another track of the map holds is dropped with a warning and
    // deleted: on false the caller must not touch it again.
    bool adoptTrack(QZJWTrack* track);
    // adoptTrack for a track just made: it with error 0, or null with error
    // -1 when it was dropped.
    QZJWTrack* adoptCreatedTrack(QZJWTrack* created, QZJW_ERROR_CODE* error);
    // Source times of the tracks visible at `time`, enabled or not (asked for
    // the edit's base composite).
    void generateSourceTime(const Orvane::Core::TimeUnit& time, std::map<std::string, std::vector<double>>& times);
    // A sub-composite's answer: its enabled tracks on show at its current time.
    void generateNestedSourceTime(const Orvane::Core::TimeUnit& time,
                                  std::map<std::string, std::vector<double>>& times);
    void unprepare();
    // Groups, tracks and the hold on the render composition go; asked of
    // the base, every composite's groups and tracks go first.
    void clear();
    // Groups and tracks go.
    void releaseTracks();
    // A group of this composite now goes by `group->uuid()` instead of
    // `oldId`.
    void groupRenamed(QZTrackGroupImpl* group, const std::string& oldId);

protected:
    // One warning for each transition whose next track does not start the
    // transition's length early (or that has no next track): read from a
    // document, it would be drawn late or never without a word.
    void warnTransitionsWithoutOverlap();
    QZAudioManagerImpl* editAudioManager() const;
    // Deletes a track out of the map: sound at once, out of the mixer;
    // pictures after the render thread's next frame.
    void discardTrack(std::unique_ptr<QZJWTrack> track);
    // A copy of a track of any composite of the edit for this one; null
    // when it would show this composite inside itself.
    QZJWTrack* copyOfTrack(QZJWTrack* source);
    // Whether a track here showing the composite of that id would show this
    // one inside itself (logged).
    bool closesLoop(const std::string& shownId);
    // The composites this one's media tracks show, each once; with
    // `drawnOnly`, through drawn tracks only.
    std::vector<QZCompositeImpl*> shownComposites(bool drawnOnly = false);
    // `roots` and every composite shown inside them (through drawn tracks
    // only with `drawnOnly`), each once, every one before the composites it
    // shows (cycles, which no edit can make, are broken where found).
    static std::vector<QZCompositeImpl*> showingOrder(const std::vector<QZCompositeImpl*>& roots,
                                                      bool drawnOnly = false);
    // Asked of the base before each frame: a composite whose deepest drawn
    // showing nests past the limit below the base is neither drawn nor
    // heard, and is both again once the structure is shallow enough (logged
    // once per edit). Showings that are not drawn (a disabled track, one in
    // no group) do not count.
    void settleNesting();
    // The same from each composite's deepest drawn level below the base
    // (the base 1).
    void markNesting(const std::unordered_map<QZCompositeImpl*, int>& depths);
    // Marks the sound of this composite's own tracks changed for the mixer.
    void markOwnSoundChanged();
    // Logs, once per edit, that compositions nest past the limit below
    // `name`.
    void logNestingCut(const std::string& name);
    // A render composition of this size, length and rate named `name`, made
    // in the edit's render manager.
    void makeCompositeComp(int width, int height, int64_t frames, double fps, const std::string& name);
    // `id` when no composition of the edit has that name, else a new one.
    std::string freeCompositeId(const std::string& id);
    // The enabled visual tracks of each group, in order, that show now.
    std::vector<std::vector<QZRenderTrackImpl*>> visibleLanes();
    // Draws one track alone into the composition; its read texture after.
    Orvane::Core::GLTexture drawAlone(QZRenderTrackImpl* track);
    Orvane::Core::GLTexture drawTransition(QZRenderTrackImpl* outgoing, QZRenderTrackImpl* incoming, bool first,
                                           double seconds);
    // The spare texture of the first transition, or (fresh) one for the frame.
    Orvane::Core::GLTexture getEffectTempTexture(bool fresh);
    // A texture of the size (at least 1 x 1) kept in mDrawTextures.
    Orvane::Core::GLTexture makeDrawTexture(int width, int height);
    // Deletes one of mDrawTextures; a name not made there is left alone.
    void dropDrawTexture(Orvane::Core::GLTexture& texture);
    // The layer showing a transition output over a texture source.
    std::unique_ptr<Orvane::Core::RenderAVLayer> makeTransitionLayer(std::string& key);
    void releaseDrawingObjects();
    // The groups' tracks, topmost first, that a hit test may answer with.
    std::vector<QZJWTrack*> hitCandidates(float x, float y, bool anyType, QZJWTrackType type, bool firstOnly);

    // Written on the editing thread, read by the mix on the sound thread:
    // both hold mAudioMappingMutex (a leaf lock, held for a copy only).
    std::vector<QZAudioExtraData> mAudioShowings;
    mutable std::mutex mAudioMappingMutex;
    // Showings were left unheard (logged once each time it happens).
    ShowingsCut mShowingsCut = ShowingsCut::None;
    QZEditManagerInternal* mManager;
    Orvane::Core::RenderComp* mRenderComp = nullptr;
    bool mFollow = false;
    std::mutex mMutex;
    using GroupList = std::list<std::unique_ptr<QZTrackGroupImpl>>;
    GroupList mGroups;
    // Each group's place in mGroups by its id (under mMutex).
    std::unordered_map<std::string, GroupList::iterator> mGroupPlaces;
    std::map<std::string, std::unique_ptr<QZJWTrack>> mTracks;
    // Drawing resources kept between frames (render thread). Every texture
    // drawing makes is owned here; the roles below and the composition's
    // two working textures hand those names round.
    std::vector<Orvane::Core::OwnedTexture> mDrawTextures;
    Orvane::Core::GLTexture mTransitionTexture;
    Orvane::Core::GLTexture mEffectTempTexture;
    // Owned here: the composition holds it only while it draws.
    std::unique_ptr<Orvane::Core::RenderAVLayer> mTransitionLayer;
    std::string mTransitionSourceKey;
    // The composition's working textures are ours once a transition lent
    // it others, so that no swap frees one still in use.
    bool mOwnsCompTextures = false;
    // A composite shown (through media tracks) inside itself is not drawn
    // again from inside its own draw.
    bool mDrawing = false;
    bool mLoopWarned = false;
    // Asked of the base: the frames it began to draw, the compositions its
    // running draw nests (itself included), and whether the nesting limit
    // was logged.
    uint64_t mFramesBegun = 0;
    int mNestedDraws = 0;
    bool mNestingLogged = false;
    std::atomic<bool> mPastNestingLimit{false};
    // Asked of the base: the edit's composites are being emptied.
    bool mTearingDown = false;
    // The base's frame and the local time of this composite's last whole
    // draw inside a frame of the base (frame 0: none). Every track showing
    // the composite at that time in that frame shows the same picture: it
    // is drawn once and kept.
    uint64_t mDrawnInFrame = 0;
    double mDrawnSeconds = 0.0;
};

} // namespace QZEdit
