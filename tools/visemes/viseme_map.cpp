#include "visemes/viseme_map.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tavora::Tool {

namespace {

// espeak-ng's English phonemes (every English voice) by mnemonic.
constexpr std::pair<const char*, const char*> kEnglish[] = {
    // Pauses and markers.
    {"_", "sil"}, {"_:", "sil"}, {"_!", "sil"}, {"_|", "sil"}, {";", ""}, {"h", ""},
    // Bilabials and labiodentals.
    {"p", "PP"}, {"b", "PP"}, {"m", "PP"}, {"f", "FF"}, {"v", "FF"},
    // Dentals, alveolars, palato-alveolars.
    {"T", "TH"}, {"D", "TH"}, {"t", "DD"}, {"d", "DD"}, {"t#", "DD"}, {"t2", "DD"}, {"t[", "DD"},
    {"s", "SS"}, {"z", "SS"}, {"S", "CH"}, {"Z", "CH"}, {"tS", "CH"}, {"dZ", "CH"},
    {"n", "nn"}, {"n-", "nn"}, {"n.", "nn"}, {"l", "nn"}, {"@L", "nn"},
    // Velars, glottal stop, approximants.
    {"k", "kk"}, {"g", "kk"}, {"N", "kk"}, {"x", "kk"}, {"?", "kk"},
    {"r", "RR"}, {"r-", "RR"}, {"3", "RR"}, {"3:", "RR"}, {"VR", "RR"}, {"j", "ih"}, {"w", "ou"}, {"w#", "ou"},
    // Open vowels and the diphthongs that start open.
    {"a", "aa"}, {"a#", "aa"}, {"aa", "aa"}, {"A:", "aa"}, {"A@", "aa"}, {"A~", "aa"}, {"V", "aa"},
    {"aI", "aa"}, {"aI2", "aa"}, {"aI3", "aa"}, {"aI@", "aa"}, {"aU", "aa"},
    // Mid front and central vowels.
    {"E", "E"}, {"e", "E"}, {"e@", "E"}, {"eI", "E"}, {"@", "E"}, {"@-", "E"}, {"@2", "E"}, {"@5", "E"},
    // Close front vowels.
    {"I", "ih"}, {"I#", "ih"}, {"I2", "ih"}, {"IR", "ih"}, {"i", "ih"}, {"i:", "ih"}, {"i@", "ih"}, {"i@3", "ih"},
    // Rounded back vowels.
    {"0", "oh"}, {"O", "oh"}, {"O:", "oh"}, {"O@", "oh"}, {"O2", "oh"}, {"o@", "oh"}, {"oU", "oh"}, {"OI", "oh"},
    {"U", "ou"}, {"U@", "ou"}, {"u:", "ou"},
};

// Length, stress and variant marks of the mnemonics. Digits mark variants
// after a letter; first, they are letters themselves ("0", "3", "6").
bool IsMark(char c, bool first) {
    if (c >= '0' && c <= '9') return !first;
    return c == ':' || c == '#' || c == '-' || c == '~' || c == '^' || c == ';' || c == '`' || c == '\'' ||
           c == '.' || c == ',' || c == '!' || c == '[' || c == ']' || c == '=';
}

// A vowel letter of the mnemonics: its viseme, or null.
const char* VowelViseme(char c) {
    switch (c) {
        case 'a': case 'A': case '&': case 'V': case '6': return "aa";  // open
        case 'e': case 'E': case '@': case '3': return "E";             // mid front, central
        case 'i': case 'I': case '1': return "ih";                      // close front
        case 'o': case 'O': case '0': case 'Y': case 'W': return "oh";  // mid rounded
        case 'u': case 'U': case 'y': case 'M': return "ou";            // close rounded
        default: return nullptr;
    }
}

// A consonant letter: its viseme by place of articulation, or null.
const char* ConsonantViseme(char c) {
    switch (c) {
        case 'p': case 'b': case 'm': case 'B': return "PP";              // bilabial
        case 'f': case 'v': case 'F': return "FF";                        // labiodental
        case 'T': case 'D': return "TH";                                  // dental
        case 't': case 'd': return "DD";                                  // alveolar stops
        case 'n': case 'l': case 'L': case 'J': return "nn";              // alveolar, palatal nasals, laterals
        case 's': case 'z': return "SS";                                  // alveolar fricatives
        case 'S': case 'Z': case 'C': case 'c': return "CH";              // postalveolar, palatal
        case 'k': case 'g': case 'x': case 'G': case 'q': case 'N': case 'X': case 'Q': case '?': return "kk";
        case 'r': case 'R': case '*': return "RR";                        // rhotics, taps
        case 'j': return "ih";
        case 'w': case 'H': return "ou";                                  // labial-velar approximants
        default: return nullptr;
    }
}

}  // namespace

bool IsVisemeCode(const std::string& code) {
    return std::any_of(kVisemeCodes.begin(), kVisemeCodes.end(), [&](const char* c) { return code == c; });
}

bool IsVowelViseme(const std::string& code) {
    return code == "aa" || code == "E" || code == "ih" || code == "oh" || code == "ou";
}

std::string ClassViseme(const std::string& phoneme) {
    if (phoneme.empty() || phoneme[0] == '(') return "";  // language switches
    if (phoneme[0] == '_') return kSilence;
    // Affricates and the sibilant clusters first: their first letter alone
    // would read as a stop.
    static constexpr std::pair<const char*, const char*> kClusters[] = {
        {"ts", "SS"}, {"dz", "SS"}, {"tS", "CH"}, {"dZ", "CH"}, {"tC", "CH"}, {"dJ", "CH"}, {"pf", "FF"}, {"mb", "PP"}};
    for (const auto& [cluster, viseme] : kClusters)
        if (phoneme.compare(0, std::strlen(cluster), cluster) == 0) return viseme;
    // The first letter that is not a mark decides: vowels (also when a
    // consonant letter only modifies them, as in "aI" or "oU") by their
    // openness, front or rounded quality, consonants by their place.
    for (std::size_t i = 0; i < phoneme.size(); ++i) {
        const char c = phoneme[i];
        if (IsMark(c, i == 0)) continue;
        if (const char* v = VowelViseme(c)) return v;
        if (const char* v = ConsonantViseme(c)) return v;
        if (c == 'h') return "";
    }
    return "";
}

bool IsVowelPhoneme(const std::string& phoneme) {
    if (phoneme.empty() || phoneme[0] == '_' || phoneme[0] == '(') return false;
    for (std::size_t i = 0; i < phoneme.size(); ++i)
        if (!IsMark(phoneme[i], i == 0)) return VowelViseme(phoneme[i]) != nullptr;
    return false;
}

std::string VisemeMap::VisemeOf(const std::string& phoneme) const {
    const auto it = phonemes_.find(phoneme);
    return it != phonemes_.end() ? it->second : ClassViseme(phoneme);
}

std::string VisemeMap::ExpressionOf(const std::string& visemeOrGesture) const {
    const auto it = expressions_.find(visemeOrGesture);
    return it != expressions_.end() ? it->second : std::string();
}

VisemeMap BuiltinVisemeMap() {
    VisemeMap map;
    for (const auto& [phoneme, viseme] : kEnglish) map.SetPhoneme(phoneme, viseme);
    for (const char* code : kVisemeCodes) map.SetExpression(code, code);
    map.SetExpression("blink", "Blink");
    map.SetExpression("nod", "HeadNod");
    map.SetExpression("turn", "HeadTurn");
    map.SetExpression("tilt", "HeadTilt");
    return map;
}

}  // namespace Tavora::Tool
