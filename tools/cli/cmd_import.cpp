// tavora import: a user's own mesh becomes a head model, its faces file and
// an expression library that `tavora say` and `tavora play` use at once.
#include <memory>

#include "cli/commands.h"
#include "common/folder_lock.h"
#include "import/import_head.h"

namespace Tavora::Tool {

void AddImportCommand(CLI::App& app, Runner& run) {
    auto o = std::make_shared<Import::ImportOptions>();
    CLI::App* cmd = app.add_subcommand("import", "Build a head model, its faces file and an expression library from "
                                                 "a mesh file (glTF/GLB, FBX, OBJ, Collada, IQM, ...)");
    cmd->add_option("MESH", o->mesh, "The mesh file")->required();
    cmd->add_option("--landmarks", o->landmarks, "Landmark points (JSON, in the mesh file's coordinates); "
                                                 "estimated when not given");
    cmd->add_option("--joints", o->joints, "Names of the skeleton's neck, head, jaw and eye joints (JSON)");
    cmd->add_option("--scale", o->scale, "Centimetres per unit of the mesh file (default: a head's size guessed from "
                                         "its proportions when the mesh is far from a human head's size)");
    cmd->add_option("--up", o->up, "The mesh file's up axis")->capture_default_str();
    cmd->add_option("--forward", o->forward, "The axis the face looks along")->capture_default_str();
    cmd->add_flag("--force", o->force, "Rig the mesh even when the guess of its landmarks is not sure it is a head");
    cmd->add_option("--out", o->out, "Folder to write head.model, head.faces and head.tree into")->required();
    cmd->callback([&run, o, cmd] {
        o->scaleGiven = cmd->count("--scale") > 0;
        run = [o] {
            // A refused import leaves no trace: the folder the lock made
            // for it goes again with the lock.
            const FolderLock lock(o->out);
            Import::RunImport(*o);
        };
    });
}

}  // namespace Tavora::Tool
