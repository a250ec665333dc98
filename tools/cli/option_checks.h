// Checks on the tool's options shared by its commands.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "gltf/gltf_options.h"
#include "render/face_camera.h"

namespace Tavora::Tool {

// A finite number in [lo, hi]; "nan", "inf" and numbers out of range are
// refused with the range (CLI11 puts the option's name before the message).
CLI::Validator FiniteRange(double lo, double hi);

// Whether text is a finite number, written into value.
bool ParseFiniteFloat(const std::string& text, float& value);

// --gltf and --compress of the commands that write an animation.
void AddGltfOptions(CLI::App& command, GltfOptions& options);

// --view face|head|body and --orbit DEGREES of the commands that draw frames.
void AddCameraOptions(CLI::App& command, CameraChoice& camera);

}  // namespace Tavora::Tool
