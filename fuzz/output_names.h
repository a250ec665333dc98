// What the batch targets check of a name another program gave for a file
// of a job's output folder, independently of the reader: it stays inside.
#pragma once

#include <string>

inline bool StaysInside(const std::string& n) {
    if (n.empty() || n.front() == '/' || n.find('\0') != std::string::npos) return false;
    return n != ".." && n.rfind("../", 0) != 0 && n.find("/../") == std::string::npos &&
           !(n.size() >= 3 && n.compare(n.size() - 3, 3, "/..") == 0);
}
