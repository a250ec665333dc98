// The error of the authoring interface: a description that the engine's
// encoders cannot turn into a file the engine reads back as described.
#pragma once

#include <stdexcept>
#include <string>

namespace Tavora::Authoring {

// Thrown by the encoders for a description they refuse; what() names the
// record at fault ("track 2 \"Blink\", clip 1: ...") and the rule it breaks.
class DescriptionError : public std::invalid_argument {
public:
    explicit DescriptionError(const std::string& what) : std::invalid_argument(what) {}
};

}  // namespace Tavora::Authoring
