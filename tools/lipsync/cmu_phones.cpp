/*
 * Translates single phones between CMU's names and eSpeak's, by table in each direction. The two
 * functions share no state and are not exact inverses: several eSpeak phonemes fold into one CMU
 * phone, so AX becomes "@" and comes back as AH. They also signal an unknown phone differently,
 * "_" from CmuToEspeak and an empty string from EspeakToCmu.
 */
#include "lipsync/cmu_phones.h"

#include <cctype>
#include <map>

namespace Tavora::Tool {

// Case does not matter, but a stress digit does: "ah" gives "V", while "AH0" is not in the table
// and gives "_". Callers need to strip the digit first.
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

std::string EspeakToCmu(const std::string& phoneme) {
    static const std::map<std::string, std::string> english{
        {"A:", "AA"}, {"a", "AE"},  {"a#", "AE"}, {"aa", "AE"}, {"V", "AH"},  {"@", "AH"},  {"@2", "AH"},
        {"@5", "AH"}, {"@-", "AH"}, {"O:", "AO"}, {"O", "AO"},  {"0", "AA"},  {"O2", "AO"}, {"O@", "AO"},
        {"o@", "AO"}, {"aU", "AW"}, {"aI", "AY"}, {"aI@", "AY"}, {"aI2", "AY"}, {"aI3", "AY"}, {"E", "EH"},
        {"e@", "EH"}, {"3:", "ER"}, {"3", "ER"},  {"VR", "ER"}, {"A@", "AA"}, {"eI", "EY"}, {"I", "IH"},
        {"I#", "IH"}, {"I2", "IH"}, {"IR", "IH"}, {"i", "IY"},  {"i:", "IY"}, {"i@", "IY"}, {"i@3", "IY"},
        {"oU", "OW"}, {"OI", "OY"}, {"U", "UH"},  {"U@", "UH"}, {"u:", "UW"}, {"b", "B"},   {"tS", "CH"},
        {"d", "D"},   {"D", "DH"},  {"f", "F"},   {"g", "G"},   {"h", "HH"},  {"dZ", "JH"}, {"k", "K"},
        {"l", "L"},   {"@L", "L"},  {"m", "M"},   {"n", "N"},   {"n-", "N"},  {"N", "NG"},  {"p", "P"},
        {"r", "R"},   {"r-", "R"},  {"s", "S"},   {"S", "SH"},  {"t", "T"},   {"t#", "T"},  {"t2", "T"},
        {"T", "TH"},  {"v", "V"},   {"w", "W"},   {"j", "Y"},   {"z", "Z"},   {"Z", "ZH"},  {"?", "T"},
        {"x", "HH"},
    };
    // The "_" that CmuToEspeak returns for an unknown phone ends here, as no phone at all.
    if (phoneme.empty() || phoneme[0] == '_' || phoneme[0] == '(') return "";
    // The whole name goes first, because the letters alone would mislead: "tS" is CH here, but its
    // first letter would give T.
    const auto found = english.find(phoneme);
    if (found != english.end()) return found->second;
    // Other languages: the first letter that is not a mark.
    static const std::map<char, std::string> letters{
        {'a', "AA"}, {'A', "AA"}, {'&', "AE"}, {'e', "EY"}, {'E', "EH"}, {'@', "AH"}, {'3', "ER"}, {'i', "IY"},
        {'I', "IH"}, {'o', "OW"}, {'O', "AO"}, {'0', "AA"}, {'u', "UW"}, {'U', "UH"}, {'y', "UW"}, {'Y', "UH"},
        {'V', "AH"}, {'W', "UH"}, {'p', "P"},  {'b', "B"},  {'m', "M"},  {'f', "F"},  {'v', "V"},  {'T', "TH"},
        {'D', "DH"}, {'t', "T"},  {'d', "D"},  {'s', "S"},  {'z', "Z"},  {'S', "SH"}, {'Z', "ZH"}, {'k', "K"},
        {'g', "G"},  {'N', "NG"}, {'n', "N"},  {'l', "L"},  {'L', "L"},  {'r', "R"},  {'R', "R"},  {'w', "W"},
        {'j', "Y"},  {'h', "HH"}, {'x', "HH"}, {'X', "HH"}, {'C', "SH"}, {'c', "K"},  {'J', "N"},  {'q', "K"},
        {'G', "G"},  {'B', "B"},  {'F', "F"},  {'M', "UW"}, {'1', "IH"}, {'6', "AH"}, {'Q', "G"},  {'H', "W"},
    };
    // Characters missing from the table are passed over and the first known one decides: "y:"
    // gives UW from its y, and "ts" gives T with the s ignored. Case matters, as s is S but S is
    // SH.
    for (char c : phoneme) {
        const auto letter = letters.find(c);
        if (letter != letters.end()) return letter->second;
    }
    // Nothing in the name was known, so the caller gets the same empty result as for a pause mark.
    return "";
}

}  // namespace Tavora::Tool
