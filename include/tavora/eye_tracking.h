#ifndef TAVORA_EYE_TRACKING_H
#define TAVORA_EYE_TRACKING_H

#include "config.h"

namespace Tavora {

// Its operations arrive with the subsystem; until then Create returns null.
class TAVORA_INTERFACE IEyeTracking {
public:
    static TAVORA_API IEyeTracking* Create();

protected:
    ~IEyeTracking() {}
};

}  // namespace Tavora

#endif
