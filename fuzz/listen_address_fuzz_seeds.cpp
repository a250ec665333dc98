// Writes the seed corpus of listen_address_fuzz into the folder given:
// addresses of `--serve` and Host values, good ones and the edges (ports
// 0 and 65535 and past them, an IPv6 address without brackets, a scope,
// a name where an address goes, no port, a Host of another site).
#include <string>

#include "seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    int n = 0;
    for (const char* text : {"127.0.0.1:8080", "0.0.0.0:0", "[::1]:65535", "[::]:8080", "127.255.0.9:00080",
                             "[::ffff:127.0.0.1]:80", "[fe80::1%lo]:80", "192.168.1.4:65536", "::1:8080",
                             "localhost:8080", "localhost", "[::1]", "127.0.0.1", "example.com:8080", "127.0.0.1.nip.io:80",
                             "[::1", "::1", ":8080", "127.0.0.1:", "127.0.0.1:-1", "127.0.0.1:+80", "", ":"})
        WriteSeed(folder, "address-" + std::to_string(n++) + ".txt", text);
    return 0;
}
