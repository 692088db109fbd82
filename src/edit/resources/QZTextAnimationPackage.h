// A text animation template and its group of per-character animators.
#pragma once

#include <memory>
#include <string>

#include "edit/resources/QZConfigBasedPackage.h"
#include "edit/resources/QZEditTextAnimatorGroup.h"

namespace QZEdit {

class QZTextAnimationPackage : public QZConfigBasedPackage {
public:
    explicit QZTextAnimationPackage(const std::string& folder);
    ~QZTextAnimationPackage() override = default;

    bool isValid() const override { return isKindValid(); }
    // Null when config.json could not be read; the package keeps it.
    QZEditTextAnimatorGroup* animation() const { return mGroup.get(); }

private:
    std::unique_ptr<QZEditTextAnimatorGroup> mGroup;
};

} // namespace QZEdit
