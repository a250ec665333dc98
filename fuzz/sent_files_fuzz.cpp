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
#include "output_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool;
    try {
        const nlohmann::json answer =
            ParseJsonDocument(std::string(reinterpret_cast<const char*>(data), size), "the Dask driver");
        if (!answer.is_object() || !answer.contains("files")) return 0;
        for (const SentFile& file : DecodeSentFiles(answer["files"]))
            if (!StaysInside(file.name)) std::abort();
    } catch (const ToolError&) {
    }
    return 0;
}
