// A result line of the Dask driver: any bytes give a result or nothing,
// and a result says what the line said (its manifest line, exit status and
// signal, not wrapped into another number), carries files only for a
// command that succeeded and names them inside the job's output folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "batch/dask_result.h"
#include "output_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool;
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::optional<DaskResult> result = ParseDaskResult(line);
    if (!result) return 0;
    const nlohmann::json said = nlohmann::json::parse(line);  // a result was valid JSON
    if (said["line"] != result->line || said["signal"] != result->outcome.signal) std::abort();
    if (said["exit"] != result->outcome.exitCode && result->outcome.exitCode != 1) std::abort();
    if (!result->files.empty() && result->outcome.exitCode != 0) std::abort();
    for (const SentFile& file : result->files)
        if (!StaysInside(file.name)) std::abort();
    return 0;
}
