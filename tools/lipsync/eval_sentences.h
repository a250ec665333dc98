// The sentences of the lip-sync evaluation, in two sets that share no
// sentence: the development set, on which the aligner's and the
// recognizer's settings were chosen, and the evaluation set, which only
// ever measures them.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

const std::vector<std::string>& DevelopmentSentences();
const std::vector<std::string>& EvaluationSentences();

}  // namespace Tavora::Tool
