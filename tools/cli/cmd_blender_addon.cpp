// tavora blender-addon: writes the Blender add-on's zip.
#include <cstdio>
#include <memory>

#include "cli/blender_addon.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// Checks the name and the embedded zip before it writes, so a refused call leaves no file behind.
void WriteBlenderAddon(const std::string& out) {
    // The length test comes first because size() - 4 would wrap around on a shorter name. The
    // match is case-sensitive, so "addon.ZIP" is refused.
    if (out.size() < 4 || out.compare(out.size() - 4, 4, ".zip") != 0)
        throw ToolError("--out " + out + ": the add-on is a .zip file; give a name ending in .zip");
    const EmbeddedBytes zip = BlenderAddonZip();
    if (zip.size == 0) throw ToolError("this tavora was built without the Blender add-on (no Python 3 at build time)");
    WriteFileBytes(out, zip.data, zip.size);
    std::printf("wrote %s\n", out.c_str());
    std::printf("install it in Blender (Edit > Preferences > Add-ons > Install); it uses the tavora Python package, "
                "installed with cmake --install or pip\n");
}

}  // namespace

void AddBlenderAddonCommand(CLI::App& app, Runner& run) {
    auto out = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("blender-addon", "Write the Blender add-on: lip sync, speech and Tavora rigs");
    cmd->add_option("--out", *out, "The .zip to write")->required();
    // The inner function holds its own share of out, since it runs after this function has
    // returned.
    cmd->callback([&run, out] { run = [out] { WriteBlenderAddon(*out); }; });
}

}  // namespace Tavora::Tool
