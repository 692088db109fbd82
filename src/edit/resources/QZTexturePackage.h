// A GL texture handed in by the host; always usable, also texture name 0.
#pragma once

#include "edit/resources/QZPackage.h"

namespace QZEdit {

class QZTexturePackage : public QZPackage {
public:
    // flip: the texture's content is stored upside down.
    QZTexturePackage(unsigned int textureId, int width, int height, bool flip);

    bool isValid() const override { return true; }
    unsigned int textureId() const { return resourceData().textureId; }
    bool shouldFlip() const { return resourceData().flip; }
};

} // namespace QZEdit
