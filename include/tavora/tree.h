#ifndef TAVORA_TREE_H
#define TAVORA_TREE_H

#include "config.h"

namespace Tavora {

// Its operations arrive with the subsystem; until then Create returns null.
class TAVORA_INTERFACE IMMTree {
public:
    static TAVORA_API IMMTree* Create();

protected:
    ~IMMTree() {}
};

}  // namespace Tavora

#endif
