#pragma once

namespace Orvane {
namespace Core {

// The first-generation replace manager every render manager owns for hosts.
// It lives in the replace library; the render manager makes it through the
// installed replace applier and knows it only by this base.
class ReplaceSourceManagerBase {
public:
    virtual ~ReplaceSourceManagerBase() = default;
};

} // namespace Core
} // namespace Orvane
