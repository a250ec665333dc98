// Feeds arbitrary bytes to the tree and sequence loads through a host's
// stream that cannot tell its size, as a pipe would. Such a stream gives no
// end to check lengths against; the run's allocation limit catches a reader
// that trusts them. The sequence loads from it exactly when it loads from
// memory, and saves to the same bytes; the tree, which needs a size to
// check its links, refuses it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "support/buffer_stream.h"
#include "support/unsized_stream.h"
#include "tavora/tavora.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Quiet(const char*, const char*) {}

std::vector<unsigned char> Saved(Tavora::ISequencer* s) {
    Tavora::Testing::BufferStream stream;
    if (!s->SaveToStream(&stream, nullptr, nullptr, nullptr)) return {};
    return stream.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX)) return 0;
    Tavora::Platform::SetErrorHook(&Quiet);
    const std::vector<unsigned char> bytes(data, data + size);

    Tavora::ISequencer* fromMemory = Tavora::ISequencer::Create();
    Tavora::ISequencer* fromStream = Tavora::ISequencer::Create();
    const bool inMemory = size > 0 && fromMemory->LoadBuffer(data, static_cast<int>(size));
    Tavora::Testing::UnsizedStream stream(bytes);
    Check(fromStream->LoadFromStream(nullptr, &stream, nullptr, nullptr) == inMemory);
    if (inMemory) Check(Saved(fromStream) == Saved(fromMemory));
    fromStream->Release();
    fromMemory->Release();

    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Tavora::Testing::UnsizedStream treeStream(bytes);
    Check(tree->LoadFromStream(nullptr, &treeStream, nullptr, nullptr, 0) == nullptr);
    tree->Release();
    return 0;
}
