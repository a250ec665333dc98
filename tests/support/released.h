// Ownership of the library's objects, which end with Release rather than
// delete: std::unique_ptr with this deleter, for tests, benchmarks and
// fuzzers alike.
#pragma once

#include <memory>

namespace Tavora::Testing {

struct ReleaseDeleter {
    template <class T>
    void operator()(T* object) const {
        if (object != nullptr) object->Release();
    }
};

template <class T>
using Owned = std::unique_ptr<T, ReleaseDeleter>;

}  // namespace Tavora::Testing
