// What the stamps know the tool by: a rebuilt tool reruns every job.
#pragma once

#include <string>

namespace Tavora::Tool {

// The GNU build id the linker put into the running executable (read from
// its loaded program headers, so a thousand array tasks on a cluster do
// not each read the executable from shared storage), or, without one,
// the SHA-256 of the executable's bytes.
std::string ProgramIdentity(const std::string& program);

}  // namespace Tavora::Tool
