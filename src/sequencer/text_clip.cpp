/*
 * Writes a text clip's body, which is its text alone.
 */
#include "sequencer/text_clip.h"

#include "sequencer/sequence_output.h"

namespace Tavora {

bool TextClip::WriteBody(IDataStream* stream) { return WriteString(stream, text_.Get()); }

}  // namespace Tavora
