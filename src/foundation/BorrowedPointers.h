#pragma once

#include <vector>

namespace Orvane {
namespace Core {

// The plain pointers of a list that owns its elements (unique_ptr or
// shared_ptr), in order, for callers that only borrow them.
template <class Owner>
std::vector<typename Owner::element_type*> borrowedPointers(const std::vector<Owner>& owned) {
    std::vector<typename Owner::element_type*> pointers;
    pointers.reserve(owned.size());
    for (const Owner& element : owned) {
        pointers.push_back(element.get());
    }
    return pointers;
}

} // namespace Core
} // namespace Orvane
