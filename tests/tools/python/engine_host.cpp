// The C++ host the Python package is measured against: the demo head played
// through the public header and the shared library as any host plays it
// (every expression of the library bound, both eyes on a fixed point,
// frame i at round(i * 1000 / fps) ms), each frame computed into one
// buffer.
//
//   tavora_python_reference FOLDER FRAMES FPS raw|time
//
// raw writes every frame's floats to standard output; time prints the
// seconds the frames took.
#include <tavora/tavora.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Tavora;

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

int Collect(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    if (item->GetItemKind() != SharedExpression && item->GetItemKind() != PrivateExpression) return 0;
    auto* list = static_cast<std::vector<Expression*>*>(user);
    Expression* e = dynamic_cast<TargetLink*>(item)->GetExpression();
    for (Expression* known : *list)
        if (known == e) return 0;
    list->push_back(e);
    return 0;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "tavora_python_reference: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: FOLDER FRAMES FPS raw|time");
    const std::string folder = argv[1], mode = argv[4];
    const long frames = std::atol(argv[2]);
    const double fps = std::atof(argv[3]);
    const std::vector<unsigned char> image = ReadFile(folder + "/demo-head.model");
    IAnimator* animator = IAnimator::Create();
    IMMTree* tree = IMMTree::Create();
    ISequencer* sequencer = ISequencer::Create();
    IEyeTracking* eyes = IEyeTracking::Create();
    if (image.empty() || !animator->LoadModel(image.data(), static_cast<int>(image.size())) ||
        !tree->LoadFile((folder + "/demo.tree").c_str()) || !sequencer->LoadFile((folder + "/demo.sequence").c_str()))
        return Fail("cannot load the demo head from " + folder);
    animator->SetStaticOutput(true);
    std::vector<Expression*> expressions;
    tree->ForEach(nullptr, Collect, &expressions, nullptr);
    for (Expression* e : expressions) animator->BindExpression(e);
    sequencer->SetTree(tree);
    eyes->SetAnimator(animator);
    eyes->AddEye(tree->FindExpression("EyeL_Turn"), tree->FindExpression("EyeL_Pitch"), animator->FindJoint("Eye_L"));
    eyes->AddEye(tree->FindExpression("EyeR_Turn"), tree->FindExpression("EyeR_Pitch"), animator->FindJoint("Eye_R"));
    eyes->SetAveraging(0.5f);
    const Math3D::Vec3 target = {45.0f, 6.0f, 4.0f};
    std::vector<float> vertices(3 * static_cast<size_t>(animator->GetVertexCount()));
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) {
        eyes->SetTarget(&target);
        eyes->UpdateWithSequencer(sequencer, static_cast<uint32_t>(std::lround(static_cast<double>(i) * 1000.0 / fps)));
        animator->ComputeVertices(vertices.data(), 3);
        if (mode == "raw") std::fwrite(vertices.data(), sizeof(float), vertices.size(), stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (mode == "time") std::printf("%.6f\n", seconds);
    eyes->Release();
    sequencer->Release();
    animator->UnbindAll();
    tree->Release();
    animator->Release();
    return 0;
}
