// The stamp a rerun of a batch reads from a job's output folder: any bytes
// give a stamp or nothing, and a stamp lists at least one file, names only
// files inside the folder and reports figures that are numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/job_stamp.h"
#include "output_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool;
    const std::optional<JobStamp> stamp = ParseJobStamp(std::string(reinterpret_cast<const char*>(data), size));
    if (!stamp) return 0;
    if (stamp->files.empty() || !std::isfinite(stamp->figures.audioSeconds)) std::abort();
    for (const auto& [name, bytes] : stamp->files)
        if (!StaysInside(name) || name == kStampName || !OutputFileName(name)) std::abort();
    return 0;
}
