// The checks and escapes every text and name from outside goes through:
// any bytes are accepted or refused without a crash, what is shown never
// holds a control character, a byte that is not UTF-8 or a character that
// reorders text, and a JSON document shown for a terminal still means the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "common/text_check.h"
#include "common/tool_error.h"

namespace {

// Whether shown holds nothing a terminal could be misled by.
bool SafeToShow(const std::string& shown) {
    try {
        Tavora::Tool::CheckText(shown, "shown");  // UTF-8, no controls but tab and line ends
    } catch (const Tavora::Tool::ToolError&) {
        return false;
    }
    for (const char* reorder : {"\xd8\x9c", "\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac",
                                "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa7", "\xe2\x81\xa8", "\xe2\x81\xa9"})
        if (shown.find(reorder) != std::string::npos) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool;
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool wellFormed = true;
    try {
        CheckText(text, "fuzz.txt");
    } catch (const ToolError&) {
        wellFormed = false;
    }
    const std::string shown = Printable(text);
    if (!SafeToShow(shown) || shown.find_first_of("\t\r\n") != std::string::npos) std::abort();
    if (wellFormed && CharacterCount(text) > shown.size()) std::abort();
    // The text as a JSON string, written as info writes its documents.
    const std::string dumped = nlohmann::json(text).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string json = PrintableJson(dumped);
    if (!SafeToShow(json)) std::abort();
    if (nlohmann::json::parse(json) != nlohmann::json::parse(dumped)) std::abort();
    return 0;
}
