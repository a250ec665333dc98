// The batch manifest reader: any bytes give jobs or a ManifestError with
// one message a bad line, and every job it accepts holds arguments a
// command line can carry (no NUL) and an output folder inside the folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "batch/manifest.h"

namespace {

constexpr const char* kFolder = "/nonexistent-tavora-fuzz";

bool Inside(const std::string& path) {
    const std::string folder = kFolder;
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Tavora::Tool::Manifest m = Tavora::Tool::ParseManifest(text, "fuzz.jsonl", kFolder);
        for (const Tavora::Tool::BatchJob& job : m.jobs) {
            if (job.args.empty() || job.id.empty() || !Inside(job.out)) __builtin_trap();
            for (const std::string& arg : job.args)
                if (arg.find('\0') != std::string::npos) __builtin_trap();
            for (const std::string& input : job.inputs)
                if (!Inside(input)) __builtin_trap();
        }
    } catch (const Tavora::Tool::ManifestError& e) {
        if (e.Lines().empty()) __builtin_trap();
    } catch (const Tavora::Tool::ToolError&) {
    }
    return 0;
}
