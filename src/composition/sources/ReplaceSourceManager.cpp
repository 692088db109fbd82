/*
 * Keeps a pointer to the given render manager and does no other work.
 */
#include "composition/sources/ReplaceSourceManager.h"

namespace Orvane {
namespace Core {

ReplaceSourceManager::ReplaceSourceManager(RenderManager* manager) : mManager(manager) {}

ReplaceSourceManager::~ReplaceSourceManager() = default;

} // namespace Core
} // namespace Orvane
