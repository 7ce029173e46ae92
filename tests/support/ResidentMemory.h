#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace orvanta::test {

// This process's resident memory in KiB, as the kernel counts it; -1 when it cannot be read.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

} // namespace orvanta::test
