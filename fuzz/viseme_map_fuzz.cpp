// The viseme mapping file reader: any bytes give a map or a ToolError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/tool_error.h"
#include "visemes/viseme_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Tavora::Tool::VisemeMap map =
            Tavora::Tool::ParseVisemeMap(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
        for (const auto& [phoneme, viseme] : map.Phonemes()) (void)map.VisemeOf(phoneme);
    } catch (const Tavora::Tool::ToolError&) {
    }
    return 0;
}
