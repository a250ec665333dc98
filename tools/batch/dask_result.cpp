#include "batch/dask_result.h"

#include "common/json_document.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

std::optional<DaskResult> ParseDaskResult(const std::string& line) {
    using nlohmann::json;
    json r;
    try {
        r = ParseJsonDocument(line, "the Dask driver");
    } catch (const ToolError&) {
        return std::nullopt;
    }
    if (!r.is_object() || !r.value("line", json()).is_number_integer() || !r.value("exit", json()).is_number_integer() ||
        !r.value("signal", json()).is_number_integer() || !r.value("output", json()).is_string() ||
        !r.value("seconds", json()).is_number() || !r.value("worker", json()).is_string())
        return std::nullopt;
    DaskResult result;
    result.line = r["line"].get<int>();
    result.outcome.exitCode = r["exit"].get<int>();
    result.outcome.signal = r["signal"].get<int>();
    result.outcome.output = r["output"].get<std::string>();
    result.outcome.seconds = r["seconds"].get<double>();
    result.worker = r["worker"].get<std::string>();
    if (result.outcome.exitCode == 0 && r.contains("files")) {
        try {
            result.files = DecodeSentFiles(r["files"]);
        } catch (const ToolError& e) {
            result.outcome.exitCode = 1;
            result.outcome.output = std::string("tavora: ") + e.what();
        }
    }
    return result;
}

}  // namespace Tavora::Tool
