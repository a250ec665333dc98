// The parts of the extension module, each adding its classes and functions.
#pragma once

#include <pybind11/pybind11.h>

namespace Tavora::Tool::Python {

// tavora.Error (the tool's one-line messages) and tavora.ImportRefused.
void BindErrors(pybind11::module_& m);
// tavora.Engine.
void BindEngine(pybind11::module_& m);
// say, lipsync, import_head, play_glb.
void BindPipelines(pybind11::module_& m);

}  // namespace Tavora::Tool::Python
