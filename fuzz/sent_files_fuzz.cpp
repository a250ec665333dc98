// The files a Dask worker sends back with a job's result (--send-files):
// any bytes as the driver's answer give files whose names stay inside the
// job's output folder, or a ToolError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/sent_files.h"
#include "common/json_document.h"
#include "common/tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool;
    try {
        const nlohmann::json answer =
            ParseJsonDocument(std::string(reinterpret_cast<const char*>(data), size), "the Dask driver");
        if (!answer.is_object() || !answer.contains("files")) return 0;
        for (const SentFile& file : DecodeSentFiles(answer["files"])) {
            const std::string& n = file.name;
            if (n.empty() || n.front() == '/' || n.find('\0') != std::string::npos) std::abort();
            if (n == ".." || n.rfind("../", 0) == 0 || n.find("/../") != std::string::npos ||
                (n.size() >= 3 && n.compare(n.size() - 3, 3, "/..") == 0))
                std::abort();
        }
    } catch (const ToolError&) {
    }
    return 0;
}
