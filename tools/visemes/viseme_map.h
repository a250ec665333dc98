// Visemes, the mouth shapes that speech shows, and the map from phonemes to
// visemes and from visemes to the expressions of a tree that play them.
#pragma once

#include <array>
#include <map>
#include <string>

namespace Tavora::Tool {

// The viseme vocabulary: silence, then consonants by place, then vowels.
inline constexpr std::array<const char*, 15> kVisemeCodes{"sil", "PP", "FF", "TH", "DD", "kk", "CH", "SS",
                                                          "nn",  "RR", "aa", "E",  "ih", "oh", "ou"};
inline constexpr const char* kSilence = "sil";
inline constexpr const char* kBilabial = "PP";

// True for one of kVisemeCodes.
bool IsVisemeCode(const std::string& code);

// True for the vowel visemes (aa, E, ih, oh, ou).
bool IsVowelViseme(const std::string& code);

// The gestures a speech sequence adds besides the mouth, by key in the
// map's "gestures" object.
inline constexpr std::array<const char*, 4> kGestureKeys{"blink", "nod", "turn", "tilt"};

class VisemeMap {
public:
    // The viseme of an espeak-ng phoneme mnemonic: its own entry when the
    // map has one, else the viseme of its phoneme class (see
    // ClassViseme). "" means the phoneme has no mouth shape of its own
    // and takes its neighbour's.
    std::string VisemeOf(const std::string& phoneme) const;
    // True when the phoneme has an entry of its own (not a class guess).
    bool HasEntry(const std::string& phoneme) const { return phonemes_.count(phoneme) != 0; }
    // The expression that plays a viseme or a gesture; "" for none.
    std::string ExpressionOf(const std::string& visemeOrGesture) const;

    // Sets one phoneme's viseme ("" for none of its own).
    void SetPhoneme(const std::string& phoneme, const std::string& viseme) { phonemes_[phoneme] = viseme; }
    // Sets the expression of a viseme code or gesture key ("" for none).
    void SetExpression(const std::string& visemeOrGesture, const std::string& expression) {
        expressions_[visemeOrGesture] = expression;
    }

    const std::map<std::string, std::string>& Phonemes() const { return phonemes_; }
    // Viseme codes and gesture keys to expression names.
    const std::map<std::string, std::string>& Expressions() const { return expressions_; }

private:
    std::map<std::string, std::string> phonemes_;
    std::map<std::string, std::string> expressions_;
};

// The viseme of a phoneme of any language by its class, read from the
// mnemonic's letters: open, front, rounded vowels; consonants by place of
// articulation; pauses are silence. Length and variant marks (":", "#",
// digits ...) are ignored. "" for markers without a mouth shape.
std::string ClassViseme(const std::string& phoneme);

// True when an espeak-ng phoneme mnemonic names a vowel (or a diphthong),
// by its first letter as ClassViseme reads it; "w" and "j" are consonants.
bool IsVowelPhoneme(const std::string& phoneme);

// The built-in map: every English phoneme of espeak-ng by name, the rest
// by class; visemes and gestures play the demo head's expressions (the
// viseme's own code, "Blink", "HeadNod", "HeadTurn", "HeadTilt").
VisemeMap BuiltinVisemeMap();

// Reads a mapping file: a JSON object with optional members
//   "phonemes": {"p": "PP", ...}      phoneme to viseme code ("" for none)
//   "visemes":  {"PP": "LipsClosed"}  viseme code to expression ("" for none)
//   "gestures": {"blink": "Blink"}    gesture key to expression ("" for none)
// Entries replace those of the built-in map. Throws a ToolError naming the
// file and the entry at fault.
VisemeMap LoadVisemeMap(const std::string& path);
// The same from the file's text; name is the file's name for messages.
VisemeMap ParseVisemeMap(const std::string& json, const std::string& name);

}  // namespace Tavora::Tool
