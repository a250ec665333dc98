// Common base of every named component: a virtual destructor and a 64-byte
// name field holding at most 63 characters and the terminator.
#pragma once

#include <cstddef>

namespace Tavora {

inline constexpr std::size_t kNameField = 64;
inline constexpr std::size_t kMaxNameLength = kNameField - 1;

// Copies src into a 64-byte field, cutting it to 63 characters; never writes
// past the field. Returns the position after src's terminator (so names
// stored one after another can be read in turn), or null for a null src,
// which leaves the field empty.
const char* CopyName(char (&field)[kNameField], const char* src);

// Copies exactly length bytes (cut to 63) and terminates the field.
void CopyName(char (&field)[kNameField], const char* src, std::size_t length);

class NamedObject {
public:
    NamedObject() { name_[0] = '\0'; }
    NamedObject(const NamedObject&) = default;
    NamedObject& operator=(const NamedObject&) = default;
    virtual ~NamedObject() = default;

protected:
    const char* LoadNameField(const char* source) { return CopyName(name_, source); }

    char name_[kNameField];
};

}  // namespace Tavora
