// The media track's object of the project document: what the render track
// writes, and its "media" block.

#include <utility>

#include <rapidjson/document.h>

#include "audio/PlaybackFactors.h"
#include "audio/TrackLevels.h"
#include "composition/tree/RenderComp.h"
#include "edit/effects/QZTransitionEffectImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZPackage.h"
#include "edit/tracks/QZMediaAudio.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "edit/values/QZSkippedMember.h"
#include "edit/values/QZUtilTools.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

// Up to six numbers of an array over the values already in `out`.
int readNumbers(const rapidjson::Value& array, float out[6]) {
    // Stops at the first element that is not a number: what was read before it stays, and the
    // later slots keep the caller's defaults. [2, 0, "x", 5] sets out[0] and out[1] and returns 2.
    int count = 0;
    for (rapidjson::SizeType i = 0; i < array.Size() && count < 6; ++i) {
        if (!array[i].IsNumber()) {
            break;
        }
        out[count++] = array[i].GetFloat();
    }
    return count;
}

} // namespace

void QZMediaTrackImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writeBase(writer);
    writer.Key("media");
    writeMedia(writer);
    writer.EndObject();
}

// Members without a value are left out, and on loading an absent member calls no setter. State
// under mMediaMutex or mMaskMutex is copied out first, so neither lock is held while the writer
// runs. loadTrackFromJson and readMedia look these keys up by name, so a renamed key has to change
// on both sides.
void QZMediaTrackImpl::writeMedia(QZJsonWriter& writer) {
    writer.StartObject();
    if (mMediaAudio != nullptr) {
        writer.Key("audio");
        writer.StartObject();
        writer.Key("enable");
        writer.Bool(mMediaAudio->enabled());
        writer.Key("vol");
        writer.Double(mMediaAudio->volume());
        writer.Key("fade_in");
        writer.Double(mMediaAudio->fadeInDuration());
        writer.Key("fade_out");
        writer.Double(mMediaAudio->fadeOutDuration());
        writer.Key("pitch");
        writer.Double(mMediaAudio->pitch());
        writer.EndObject();
    }
    writer.Key("play_b");
    writer.Bool(isPlayback());
    const double frozen = freezeTime();
    // A negative time stands for no freeze and leaves the member out; 0 is a real freeze time and
    // is written.
    if (frozen >= 0.0) {
        writer.Key("freeze");
        writer.Double(frozen);
    }
    // Written even when a curve follows: loadTrackFromJson prefers "speed_c" and turns to this
    // number only if the curve is absent, not an object or past the point limit.
    writer.Key("speed");
    writer.Double(speed());
    if (hasSpeedCurve()) {
        writer.Key("speed_r");
        writer.Double(speedCurveRatio());
        writer.Key("speed_c");
        QZUtilTools::QZSegmentPathToJson(speedCurvePath(), writer);
    }
    // The text kept by loadTrackFromJson wins over mPackage, so a pack that could not be used goes
    // back into the document with the members it was read with. RawValue does not check the text,
    // so mUnusedPack must hold one complete JSON object.
    if (!mUnusedPack.empty()) {
        writer.Key("pack");
        writer.RawValue(mUnusedPack.c_str(), mUnusedPack.size(), rapidjson::kObjectType);
    } else if (mPackage != nullptr) {
        writer.Key("pack");
        mPackage->toJson(writer);
    }
    // A transition whose template is away keeps its place in the document.
    if (hasTransition() || (mTransition != nullptr && mTransition->hasUnusablePack())) {
        writer.Key("tran");
        mTransition->toJson(writer);
    }
    // Written whenever a real crop is set, drawn yet or not.
    if (hasCrop() && !cropIsNoOp()) {
        int width = 0;
        int height = 0;
        Affine t;
        {
            std::lock_guard<std::mutex> lock(mMediaMutex);
            width = mCropWidth;
            height = mCropHeight;
            t = mCropTransform;
        }
        writer.Key("crop");
        writer.StartObject();
        writer.Key("width");
        writer.Int(width);
        writer.Key("height");
        writer.Int(height);
        // Row by row: x' = a x + c y + tx, then y' = b x + d y + ty.
        writer.Key("affine");
        writer.StartArray();
        for (float v : {t.a, t.b, t.tx, t.c, t.d, t.ty}) {
            writer.Double(v);
        }
        writer.EndArray();
        writer.EndObject();
    }
    std::unique_ptr<QZJWShape> shape;
    QZJWAffine m;
    bool inverse = false;
    {
        std::lock_guard<std::mutex> lock(mMaskMutex);
        if (mMaskShape != nullptr) {
            // Copied because the track's shape may be replaced once the lock is released. If the
            // copy stays null there is no mask, and its transform and inverse flag are not written
            // either.
            shape.reset(new QZJWShape(*mMaskShape));
            m = mMaskTransform;
            inverse = mMaskInverse;
        }
    }
    if (shape != nullptr) {
        writer.Key("mask");
        writer.StartObject();
        writer.Key("affine");
        writer.StartArray();
        // The offsets come last here, as readMedia expects for a mask; the crop's array has them
        // third and sixth.
        for (float v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
            writer.Double(v);
        }
        writer.EndArray();
        writer.Key("inverse");
        writer.Bool(inverse);
        writer.Key("shape");
        QZUtilTools::QZShapeToJson(*shape, writer);
        writer.EndObject();
    }
    writer.EndObject();
}

// The pack is read first because later settings act on the media: the audio block, for one, has no
// effect while mMediaAudio is null. Warnings before the base class has loaded take the track's id
// from the document, those after it from trackId().
void QZMediaTrackImpl::loadTrackFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    auto media = value.FindMember("media");
    if (media == value.MemberEnd() || !media->value.IsObject()) {
        JWLogWarn("Media track %s: no \"media\" object; nothing read", documentTrackId(value).c_str());
        return;
    }
    const rapidjson::Value& m = media->value;
    auto pack = m.FindMember("pack");
    if (pack != m.MemberEnd() && pack->value.IsObject()) {
        const QZJWResource resource =
            QZPackage::createResourceFromJson(pack->value, editManager(), "Track " + documentTrackId(value));
        auto type = pack->value.FindMember("type");
        int kind = 0;
        // A texture resource made for a pack whose "type" is present but is not the texture type's
        // number is a placeholder. A pack without "type" does not count as one.
        const bool placeholder =
            resource.resourceType() == QZJWResourceTypeTexture && type != pack->value.MemberEnd() &&
            !(Orvane::Core::Json::whole(type->value, kind) && kind == QZJWResourceTypeTexture);
        // setResource stands first in the test so that it runs for a placeholder too. The track
        // then holds the placeholder, while the pack's own text is kept for writeMedia; a failed
        // setResource keeps the text in the same way.
        if (!setResource(resource, trackDuration(), nullptr) || placeholder) {
            rapidjson::StringBuffer buffer;
            QZJsonWriter raw(buffer);
            pack->value.Accept(raw);
            mUnusedPack.assign(buffer.GetString(), buffer.GetSize());
        }
    } else if (pack != m.MemberEnd()) {
        JWLogWarn("Media track %s: \"pack\" is not an object", documentTrackId(value).c_str());
    }
    QZRenderTrackImpl::loadTrackFromJson(value);
    QZCompositeImpl* nested = nestedComposite();
    QZEditManagerInternal* edit = editManager();
    if (nested != nullptr && nested->isFollow() && mComposite != nullptr && mComposite->needRescale() &&
        edit != nullptr && mParentComp != nullptr) {
        const int W = edit->jsonLoadAttr().savedWidth;
        const int H = edit->jsonLoadAttr().savedHeight;
        // k comes from the widths alone and goes on both axes. With a saved width of 1280 and a
        // composite now 1920 wide, k is 0.667 and a scale of 1.5 becomes 1.0. The test of the
        // composite's width also keeps the division away from zero.
        if (W > 0 && H > 0 && mComposite->width() > 0 &&
            (mParentComp->width(false) != W || mParentComp->height(false) != H)) {
            // The nested canvas grew with the edit; its track shrinks back.
            const float k = static_cast<float>(W) / static_cast<float>(mComposite->width());
            const QZJWVec2 s = trackScale();
            setTrackScale(s.x * k, s.y * k);
        }
    }
    auto curve = m.FindMember("speed_c");
    auto speedValue = m.FindMember("speed");
    // A curve past the point limit is refused before it is built; "speed"
    // then times the track.
    if (curve != m.MemberEnd() && curve->value.IsObject() &&
        pointsWithinLimit("speed curve", QZUtilTools::JsonPathPoints(curve->value))) {
        auto ratio = m.FindMember("speed_r");
        const double r = ratio != m.MemberEnd() && ratio->value.IsNumber() ? ratio->value.GetDouble() : 1.0;
        setSpeedByCurve(QZUtilTools::CreatePathFromJson(curve->value), r);
    } else if (speedValue != m.MemberEnd() && !speedValue->value.IsNumber()) {
        warnSkippedMember("Track " + trackId(), "speed", speedValue->value, "a number");
    } else if (speedValue != m.MemberEnd()) {
        double speed = speedValue->value.GetDouble();
        if (Orvane::Audio::holdPlaybackFactor(speed, "Track " + trackId(), "\"speed\"")) {
            setSpeed(speed);
        }
    }
    auto audio = m.FindMember("audio");
    if (audio != m.MemberEnd() && !audio->value.IsObject()) {
        warnSkippedMember("Track " + trackId(), "audio", audio->value, "an object");
    }
    if (audio != m.MemberEnd() && audio->value.IsObject()) {
        // Members are taken in document order, so a repeated key is applied over the earlier one.
        // Types are tested before mMediaAudio, so a wrong type is logged even for media without
        // sound. An unknown key matches no branch and is passed over silently.
        for (const auto& member : audio->value.GetObject()) {
            const std::string key(member.name.GetString(), member.name.GetStringLength());
            const rapidjson::Value& v = member.value;
            const bool number = key == "vol" || key == "fade_in" || key == "fade_out" || key == "pitch";
            if ((key == "enable" && !v.IsBool()) || (number && !v.IsNumber())) {
                warnSkippedMember("Track " + trackId() + " sound", key.c_str(), v,
                                  number ? "a number" : "true or false");
            } else if (mMediaAudio == nullptr) {
                // Media without sound: the settings have nothing to act on.
                continue;
            } else if (key == "enable") {
                mMediaAudio->setEnable(v.GetBool());
            } else if (key == "vol" && v.IsNumber()) {
                // Held here, so that its line names the track rather than
                // the id its sound was given.
                double volume = v.GetDouble();
                if (Orvane::Audio::holdTrackVolume(volume, "Track " + trackId() + " sound", "\"vol\"")) {
                    mMediaAudio->setVolume(static_cast<float>(volume));
                }
            } else if (key == "fade_in" && v.IsNumber()) {
                mMediaAudio->setFadeInDuration(v.GetDouble());
            } else if (key == "fade_out" && v.IsNumber()) {
                mMediaAudio->setFadeOutDuration(v.GetDouble());
            } else if (key == "pitch" && v.IsNumber()) {
                // Held as a double: a float would turn 1e40 into infinity.
                double pitch = v.GetDouble();
                if (Orvane::Audio::holdPlaybackFactor(pitch, "Track " + trackId() + " sound", "\"pitch\"")) {
                    mMediaAudio->setPitch(static_cast<float>(pitch));
                }
            }
        }
    }
    readMedia(m);
}

// Each member is applied through its setter or logged and skipped, and neither ends the loop. Keys
// already handled by loadTrackFromJson, such as "speed" or "pack", match no branch and raise no
// warning. The wrong-type branches come first because rapidjson's GetBool, GetDouble and
// FindMember assert on a value of another type.
void QZMediaTrackImpl::readMedia(const rapidjson::Value& media) {
    const std::string owner = "Track " + trackId();
    for (const auto& member : media.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& v = member.value;
        if (key == "play_b" && !v.IsBool()) {
            warnSkippedMember(owner, "play_b", v, "true or false");
        } else if (key == "freeze" && !v.IsNumber()) {
            warnSkippedMember(owner, "freeze", v, "a number of seconds");
        } else if ((key == "tran" || key == "crop" || key == "mask") && !v.IsObject()) {
            warnSkippedMember(owner, key.c_str(), v, "an object");
        } else if (key == "play_b") {
            setPlayback(v.GetBool());
        } else if (key == "freeze") {
            setFreezeTime(v.GetDouble());
        } else if (key == "tran") {
            setTransitionFromJson(v);
        } else if (key == "crop") {
            auto affine = v.FindMember("affine");
            int w = 0;
            int h = 0;
            // A crop of no width or height would leave the picture uncropped.
            bool whole = true;
            // Both sides must be present, whole and at least 1. The first that fails is logged and
            // ends the check, so a crop lacking both gets one warning.
            for (const auto& side : {std::make_pair("width", &w), std::make_pair("height", &h)}) {
                const rapidjson::Value* size = Orvane::Core::Json::member(v, side.first);
                if (size == nullptr || !Orvane::Core::Json::whole(*size, *side.second) || *side.second < 1) {
                    if (size != nullptr) {
                        warnSkippedMember(owner + " crop", side.first, *size, "a whole number of pixels from 1");
                    } else {
                        JWLogWarn("%s crop: no \"%s\"; it is skipped", owner.c_str(), side.first);
                    }
                    whole = false;
                    break;
                }
            }
            // Gives up this crop only: the loop goes on with the next member, and a crop set
            // earlier stays.
            if (!whole) {
                continue;
            }
            // Row order over the identity: a, c, tx, b, d, ty.
            float rows[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
            if (affine != v.MemberEnd() && affine->value.IsArray()) {
                readNumbers(affine->value, rows);
            }
            QZJWAffine t;
            t.a = rows[0];
            t.c = rows[1];
            t.tx = rows[2];
            t.b = rows[3];
            t.d = rows[4];
            t.ty = rows[5];
            setCropData(w, h, t);
        } else if (key == "mask" && v.IsObject()) {
            // The parts are applied as they come. writeMedia puts "affine" and "inverse" ahead of
            // "shape", so their setters run before setMaskShape and have to keep the values while
            // there is no shape yet.
            for (const auto& part : v.GetObject()) {
                const std::string name(part.name.GetString(), part.name.GetStringLength());
                const rapidjson::Value& p = part.value;
                if (name == "shape") {
                    // The points are counted before the shape is built. A shape past the limit,
                    // like an empty array, leaves an earlier mask shape in place, and the other
                    // parts of the block still apply.
                    if (p.IsArray() && p.Size() > 0) {
                        if (pointsWithinLimit("mask", QZUtilTools::JsonPathPoints(p))) {
                            setMaskShape(QZUtilTools::CreateShapeFromJson(p));
                        }
                    } else {
                        JWLogWarn("Track %s: mask \"shape\" is not a non-empty array", trackId().c_str());
                    }
                } else if ((name == "inverse" && !p.IsBool()) || (name == "affine" && !p.IsArray())) {
                    warnSkippedMember(owner + " mask", name.c_str(), p,
                                      name == "inverse" ? "true or false" : "an array");
                } else if (name == "inverse") {
                    setMaskShapeInverse(p.GetBool());
                } else if (name == "affine") {
                    // The identity in mask order, a, b, c, d, tx, ty: the ones sit at 0 and 3, not
                    // at 0 and 4 as in the crop's rows. An array of four numbers leaves the offset
                    // at 0.
                    float values[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
                    readNumbers(p, values);
                    QZJWAffine t;
                    t.a = values[0];
                    t.b = values[1];
                    t.c = values[2];
                    t.d = values[3];
                    t.tx = values[4];
                    t.ty = values[5];
                    setMaskTransform(t);
                }
            }
        }
    }
}

} // namespace QZEdit
