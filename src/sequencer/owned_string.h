// A C string that an object owns: null or a copy of what it was given.
#pragma once

#include <cstring>
#include <memory>

namespace Tavora {

class OwnedString {
public:
    // Keeps a copy of text; null clears.
    void Set(const char* text) {
        if (text == nullptr) {
            text_.reset();
            return;
        }
        const std::size_t size = std::strlen(text) + 1;
        std::unique_ptr<char[]> copy(new char[size]);
        std::memcpy(copy.get(), text, size);
        text_ = std::move(copy);
    }
    // The copy, or null.
    const char* Get() const { return text_.get(); }

private:
    std::unique_ptr<char[]> text_;
};

}  // namespace Tavora
