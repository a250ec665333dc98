#ifndef TAVORA_SEQUENCER_H
#define TAVORA_SEQUENCER_H

#include "config.h"

namespace Tavora {

// Its operations arrive with the subsystem; until then Create returns null.
class TAVORA_INTERFACE ISequencer {
public:
    static TAVORA_API ISequencer* Create();

protected:
    ~ISequencer() {}
};

}  // namespace Tavora

#endif
