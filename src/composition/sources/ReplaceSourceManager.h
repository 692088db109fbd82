#pragma once

namespace Orvane {
namespace Core {

class RenderManager;

// The first-generation replace applier that every render manager owns.
class ReplaceSourceManager {
public:
    explicit ReplaceSourceManager(RenderManager* manager);
    ~ReplaceSourceManager();
    ReplaceSourceManager(const ReplaceSourceManager&) = delete;
    ReplaceSourceManager& operator=(const ReplaceSourceManager&) = delete;

    RenderManager* manager() const { return mManager; }

private:
    RenderManager* mManager; // not owned
};

} // namespace Core
} // namespace Orvane
