// The entry every JSON file of the user's goes through (landmarks, joint
// maps, viseme maps): any bytes give a document or a ToolError, and a
// document that is accepted survives the recursive walks the readers do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json_document.h"
#include "common/tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const nlohmann::json doc =
            Tavora::Tool::ParseJsonDocument(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
        const nlohmann::json copy = doc;  // copies recurse over the document
        if (copy != doc) __builtin_trap();
        (void)doc.dump();
    } catch (const Tavora::Tool::ToolError&) {
    }
    return 0;
}
