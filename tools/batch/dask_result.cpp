/*
 * Turns one line of text from the Dask driver into a typed result, or into nothing when a field is
 * absent or of the wrong type. All the required fields are checked before the first is read, so
 * the conversions after that cannot fail. Sent files are decoded last and can still turn a success
 * into a failure.
 */
#include "batch/dask_result.h"

#include <cstdint>
#include <limits>

#include "common/json_document.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// Whether r holds an integer at key that an int holds: a wider one would
// wrap onto another job's line, exit status or signal.
bool IntField(const nlohmann::json& r, const char* key) {
    const nlohmann::json v = r.value(key, nlohmann::json());
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= std::numeric_limits<int>::max();
    return v.is_number_integer() && v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
           v.get<std::int64_t>() <= std::numeric_limits<int>::max();
}

}  // namespace

std::optional<DaskResult> ParseDaskResult(const std::string& line) {
    using nlohmann::json;
    json r;
    try {
        r = ParseJsonDocument(line, "the Dask driver");
    } catch (const ToolError&) {
        return std::nullopt;
    }
    // The object test must come first, since value() throws on anything else. A missing key yields
    // null, which fails its type test.
    if (!r.is_object() || !IntField(r, "line") || !IntField(r, "exit") || !IntField(r, "signal") ||
        !r.value("output", json()).is_string() ||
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
            // Replaces the command's output. The "tavora: " prefix lets ErrorLine find the
            // message, so it becomes the job's error.
            result.outcome.output = std::string("tavora: ") + e.what();
        }
    }
    return result;
}

}  // namespace Tavora::Tool
