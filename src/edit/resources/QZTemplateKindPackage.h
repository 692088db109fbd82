// The template-folder kinds that need nothing of config.json beyond what
// every template package reads: one class per resource type, valid when the
// folder declares that type's module type.
#pragma once

#include <string>

#include "edit/resources/QZConfigBasedPackage.h"

namespace QZEdit {

template <QZJWResourceType Type> class QZTemplateKindPackage : public QZConfigBasedPackage {
public:
    explicit QZTemplateKindPackage(const std::string& folder) : QZConfigBasedPackage(Type, folder) {}
    ~QZTemplateKindPackage() override = default;

    bool isValid() const override { return isKindValid(); }
};

using QZStickerPackage = QZTemplateKindPackage<QZJWResourceTypeSticker>;
using QZTextBubblePackage = QZTemplateKindPackage<QZJWResourceTypeTextBubble>;
using QZFilterPackage = QZTemplateKindPackage<QZJWResourceTypeFilter>;
using QZTransitionPackage = QZTemplateKindPackage<QZJWResourceTypeTransition>;
using QZAnimationPackage = QZTemplateKindPackage<QZJWResourceTypeAnimation>;
using QZVideoEffectPackage = QZTemplateKindPackage<QZJWResourceTypeVideoEffect>;

} // namespace QZEdit
