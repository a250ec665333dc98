// The jaw's share of an imported head's skin, by the demo head's rules in
// the landmarks' terms, and the mouth's lining, which its joints alone move.
#pragma once

#include <vector>

#include "import/landmarks.h"
#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

// How the jaw's shares are measured. Lengths are in head scales
// (HeadScale of the landmarks) unless a field says otherwise.
struct JawShareRules {
    float liningAcross = 1.15f;  // mouth half widths: the lining reaches this far to each side of the midline
    float liningBehind = 0.15f;  // head scales: the lining starts this far behind the curve through the lips and corners
    float liningHeight = 0.25f;  // head scales: the lining's half height at its sides, about the cut
    float liningBulge = 0.45f;   // head scales: more half height in the middle
    float cutBand = 0.1f;        // head scales: this near the cut a vertex's side is where its triangles lie
    float nudge = 0.05f;         // of the way to its triangles' middle: how far a lining vertex is moved
    float roofFloor = 0.1f;      // head scales: the lining's roof and floor lie this far above and below the cut
    float blendFrom = 0.4f;      // of the way from roof to floor: the lining's share starts to pass from head to jaw
    float blendTo = 0.6f;        // and has passed here
    float meetShare = 0.5f;      // the jaw's share of lining neither roof nor floor reaches
    float tiny = 1e-6f;          // the least sum of distances divided by
    int pieceSize = 5;           // head scales: the longest diagonal of a small piece in the mouth
    int pieceReach = 4;          // head scales: farthest a small piece's middle lies from the mouth's corners' middle
};

struct JawShares {
    std::vector<float> share;  // per vertex: 0 head, 1 jaw
    std::vector<bool> lining;  // per vertex: inside the mouth (its lining, teeth, a tongue)
};

// piece: each vertex's connected piece of the surface; lo, hi: each
// piece's box; eyeOfPiece: nonzero for eyeballs; mouthPiece: the piece
// that carries the lips. Only that piece and small pieces in the mouth
// follow the jaw.
JawShares MeasureJawShares(const SourceMesh& mesh, const Landmarks& l, float midline, const std::vector<int>& piece,
                           const std::vector<V3>& lo, const std::vector<V3>& hi, const std::vector<int>& eyeOfPiece,
                           int mouthPiece, const JawShareRules& rules = {});

}  // namespace Tavora::Tool::Import
