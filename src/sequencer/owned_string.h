// A C string that an object owns: null or a copy of what it was given.
#pragma once

#include <memory>
#include <string>

namespace Tavora {

class OwnedString {
public:
    // Keeps a copy of text; null clears.
    void Set(const char* text) {
        if (text == nullptr)
            text_.reset();
        else
            text_ = std::make_unique<std::string>(text);
    }
    // The copy, or null.
    const char* Get() const { return text_ ? text_->c_str() : nullptr; }

private:
    std::unique_ptr<std::string> text_;
};

}  // namespace Tavora
