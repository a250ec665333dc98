// The jaw's share of an imported head's skin, by the demo head's rules in
// the landmarks' terms, and the mouth's lining, which its joints alone move.
#pragma once

#include <vector>

#include "import/landmarks.h"
#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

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
                           int mouthPiece);

}  // namespace Tavora::Tool::Import
