#include "cmu_phones.h"

#include <cctype>
#include <map>

namespace Tavora::Tool {

std::string CmuToEspeak(const std::string& phone) {
    static const std::map<std::string, std::string> table{
        {"AA", "A:"}, {"AE", "a"},  {"AH", "V"},  {"AO", "O:"}, {"AW", "aU"}, {"AY", "aI"}, {"EH", "E"},
        {"ER", "3:"}, {"EY", "eI"}, {"IH", "I"},  {"IY", "i:"}, {"OW", "oU"}, {"OY", "OI"}, {"UH", "U"},
        {"UW", "u:"}, {"AX", "@"},  {"AXR", "3"}, {"B", "b"},   {"CH", "tS"}, {"D", "d"},   {"DH", "D"},
        {"DX", "t"},  {"F", "f"},   {"G", "g"},   {"HH", "h"},  {"JH", "dZ"}, {"K", "k"},   {"L", "l"},
        {"EL", "l"},  {"M", "m"},   {"EM", "m"},  {"N", "n"},   {"EN", "n"},  {"NG", "N"},  {"P", "p"},
        {"R", "r"},   {"S", "s"},   {"SH", "S"},  {"T", "t"},   {"TH", "T"},  {"V", "v"},   {"W", "w"},
        {"Y", "j"},   {"Z", "z"},   {"ZH", "Z"},
    };
    std::string upper;
    for (char c : phone) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto found = table.find(upper);
    return found == table.end() ? "_" : found->second;
}

}  // namespace Tavora::Tool
