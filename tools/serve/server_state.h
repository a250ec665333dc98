// What every connection of the server shares: the folder, the work, the
// limits and the counts of clients.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>

#include "serve/serve_work.h"

namespace Tavora::Tool {

struct ServerCounts {
    int clients = 0;  // connected now
    long refused = 0;  // turned away at the limit of clients
    long closed = 0;   // closed for what they sent
    long dropped = 0;  // dropped for not reading
};

// One client's place among maxClients; given back when destroyed.
class ClientSlot {
public:
    explicit ClientSlot(std::atomic<int>* count) : count_(count) {}
    ClientSlot(ClientSlot&& other) noexcept : count_(other.count_) { other.count_ = nullptr; }
    ClientSlot& operator=(ClientSlot&&) = delete;
    ~ClientSlot() {
        if (count_ != nullptr) --*count_;
    }

private:
    std::atomic<int>* count_;
};

struct ServerState {
    std::filesystem::path realRoot;  // the served folder's real path
    bool loopback = false;           // listening on a loopback address only
    ServeWork work;
    ServeLimits limits;
    std::atomic<int> clients{0};
    std::atomic<long> refused{0}, closed{0}, dropped{0};

    // A slot, or nothing (and one more refused) at the limit.
    std::optional<ClientSlot> TakeSlot() {
        int n = clients.load();
        while (n < limits.maxClients)
            if (clients.compare_exchange_weak(n, n + 1)) return ClientSlot(&clients);
        ++refused;
        return std::nullopt;
    }
    ServerCounts Counts() const { return {clients.load(), refused.load(), closed.load(), dropped.load()}; }
};

}  // namespace Tavora::Tool
