// A composite of the edit used as the content of a track.
#pragma once

#include "edit/resources/QZPackage.h"

namespace QZEdit {

class QZCompositeImpl;

class QZCompositePackage : public QZPackage {
public:
    // The composite is not owned and may be null (an invalid package).
    explicit QZCompositePackage(QZCompositeImpl* composite);

    bool isValid() const override { return mComposite != nullptr; }
    QZCompositeImpl* composite() const { return mComposite; }

private:
    QZCompositeImpl* mComposite;
};

} // namespace QZEdit
