#include "edit/resources/QZTexturePackage.h"

namespace QZEdit {

namespace {
// A texture shows for as long as a still image.
constexpr double kTextureSeconds = 3.0;
} // namespace

QZTexturePackage::QZTexturePackage(unsigned int textureId, int width, int height, bool flip)
    : QZPackage(QZJWResourceTypeTexture) {
    QZResourceData& record = data();
    record.textureId = textureId;
    record.width = width;
    record.height = height;
    record.flip = flip;
    record.duration = kTextureSeconds;
}

} // namespace QZEdit
