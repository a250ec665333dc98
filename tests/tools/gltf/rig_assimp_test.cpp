// The demo's rig as Assimp reads it: every primitive with all its morph
// targets, each target's displacements those of the rig, and the animation
// with a channel per moving joint and the weights of every frame, all of
// them in [0, 1].
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/anim.h>
#include <assimp/scene.h>

#include <map>
#include <string>

#include "gltf/demo_rig.h"

namespace Tavora::Tool {
namespace {

using Testing::ScratchFolder;

TEST(RigAssimp, ReadsEveryTargetAndChannelWithWeightsInRange) {
    ScratchFolder folder;
    const std::unique_ptr<Testing::DemoRig> demo = Testing::RecordDemoRig(folder);
    const std::string& glb = demo->glb;
    const Rig& rig = demo->recorder->Data();
    const RigFrameLog& frames = demo->recorder->Frames();

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(glb, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_GT(scene->mNumMeshes, 0u);

    std::map<std::string, int> targetIndex;
    for (int k = 0; k < static_cast<int>(rig.targets.size()); ++k) targetIndex[rig.targets[k].name] = k;
    // Engine vertices by rest position: a file vertex is one of these.
    std::map<std::array<float, 3>, std::vector<std::uint32_t>> byRest;
    for (std::uint32_t v = 0; v < rig.rest.size(); ++v) byRest[{rig.rest[v].x, rig.rest[v].y, rig.rest[v].z}].push_back(v);
    std::vector<std::map<std::uint32_t, V3>> displacement(rig.targets.size());
    for (std::size_t k = 0; k < rig.targets.size(); ++k)
        for (std::size_t i = 0; i < rig.targets[k].vertices.size(); ++i)
            displacement[k][rig.targets[k].vertices[i]] = rig.targets[k].positions[i];

    std::vector<int> fileTargets;  // rig target of each file target, by name
    std::size_t vertices = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        vertices += mesh->mNumVertices;
        if (m == 0)
            for (unsigned a = 0; a < mesh->mNumAnimMeshes; ++a) {
                const auto it = targetIndex.find(mesh->mAnimMeshes[a]->mName.C_Str());
                ASSERT_NE(it, targetIndex.end()) << mesh->mAnimMeshes[a]->mName.C_Str();
                fileTargets.push_back(it->second);
            }
        ASSERT_EQ(mesh->mNumAnimMeshes, fileTargets.size()) << "mesh " << m;
        float worst = 0;
        for (unsigned a = 0; a < mesh->mNumAnimMeshes; ++a) {
            const aiAnimMesh* target = mesh->mAnimMeshes[a];
            ASSERT_NE(target->mVertices, nullptr);
            ASSERT_EQ(target->mNumVertices, mesh->mNumVertices);
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D r = mesh->mVertices[v], d = target->mVertices[v] - r;
                const auto candidates = byRest.find({r.x, r.y, r.z});
                ASSERT_NE(candidates, byRest.end());
                float nearest = 1e9f;
                for (std::uint32_t e : candidates->second) {
                    const auto hit = displacement[fileTargets[a]].find(e);
                    const V3 expected = hit == displacement[fileTargets[a]].end() ? V3{} : hit->second;
                    nearest = std::min(nearest, Length(V3{d.x, d.y, d.z} - expected));
                }
                worst = std::max(worst, nearest);
            }
        }
        EXPECT_LT(worst, 1e-6f) << "mesh " << m;  // metres
    }
    EXPECT_GE(vertices, rig.rest.size());

    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation* animation = scene->mAnimations[0];
    EXPECT_GE(animation->mNumChannels, 3u);  // neck, head, jaw; the eyes when they move
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
        EXPECT_EQ(animation->mChannels[c]->mNumRotationKeys, frames.Count()) << animation->mChannels[c]->mNodeName.C_Str();
    ASSERT_GE(animation->mNumMorphMeshChannels, 1u);  // the mesh node's weights
    double lo = 1e9, hi = -1e9, worst = 0;
    for (unsigned c = 0; c < animation->mNumMorphMeshChannels; ++c) {
        const aiMeshMorphAnim* channel = animation->mMorphMeshChannels[c];
        ASSERT_EQ(channel->mNumKeys, frames.Count());
        for (unsigned key = 0; key < channel->mNumKeys; ++key) {
            const aiMeshMorphKey& k = channel->mKeys[key];
            const RigFrame frame = frames.Frame(key);
            // Assimp leaves out the weights that are 0.
            for (unsigned i = 0; i < k.mNumValuesAndWeights; ++i) {
                ASSERT_LT(k.mValues[i], fileTargets.size());
                lo = std::min(lo, k.mWeights[i]);
                hi = std::max(hi, k.mWeights[i]);
                worst = std::max(worst, std::fabs(k.mWeights[i] - frame.weights[fileTargets[k.mValues[i]]]));
            }
        }
    }
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_GT(hi, 0.5);  // the expressions are played
    EXPECT_LT(worst, 1e-6);
}

}  // namespace
}  // namespace Tavora::Tool
