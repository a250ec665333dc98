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
    // The mouth's cut.
    float slitBehind = 0.5f;     // head scales: the cut's pairs lie no farther behind the corners
    float slitBand = 0.6f;       // head scales: nor farther above or below the middle of the lips
    float slitCell = 1e-3f;      // head scales: vertices this near count as at one place
    double slitFlat = 1e-12;     // relative determinant below which the cut's parabola is not fitted
    // The skin's share, round the vertical through the jaw's pivot (angles
    // in radians from the front).
    float minCorner = 0.05f;     // radians: the least angle of the mouth's corners
    float depthToWidth = 1.26f;  // a head's depth over its width: angles are measured as on a round head
    float cornerShare = 0.5f;    // the share at the mouth's corners
    float lipRise = 0.35f;       // of the corners' angle: along the lower lip the share is full from the middle to here
    float upperLipRise = 0.3f;   // of the corners' angle: the upper lip's share starts rising here
    float cheekFade = 0.7f;      // radians past the corners over which the lips' share fades out
    float upperLipFront = 0.5f;  // head scales: the upper lip's share starts this far in front of the pivot
    float upperFade = 2.6f;      // head scales above the cut over which the upper lip's share fades out
    float chinDepth = 3.5f;      // head scales below the cut: from there down the whole jaw line follows the jaw
    float jawLine = 1.13f;       // radians: at chinDepth the full share reaches this far round
    float jawLineFade = 0.8f;    // radians past the jaw line over which the share fades out
    float backFrom = 6.5f;       // head scales behind the pivot: the share is 0 there
    float frontTo = 3.0f;        // head scales in front of the pivot: the share is whole from there
    float poleShare = 0.5f;      // the share round the bottom of the head, where front and back meet
    float poleFrom = 1.5f;       // head scales from the pivot's vertical: the bottom's share holds out to here
    float poleTo = 5.0f;         // and has given way to the rest's here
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
