/*
 * Turns one manifest object into the argument vector of a single command. JobFromObject refuses
 * unknown keys, lets StartJob settle the kind and the output arguments, then walks kFields to
 * check each option's value and append it. Paths pass through PathInside, which resolves links and
 * keeps them within the manifest's folder, and files to be read are also gathered in inputs, whose
 * contents JobHash covers. AddArg fills the absolute and the relative argument list in step. Every
 * fault is thrown as a ToolError without a line number.
 */
#include "batch/manifest_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "common/text_check.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

using nlohmann::json;

enum class Type { Text, Input, Count, Int, Seed, Number, Point };
// Bits, so that a field's kinds can be tested against a job's kind with &; kBoth is 1 | 2.
enum Kinds { kSay = 1, kLipsync = 2, kBoth = 3 };

// The keys that become an option of the single command of the same name.
struct Field {
    const char* key;
    Type type;
    int kinds;
};
// Options are emitted in this order whatever the order of the object's keys, so shuffling a line's
// keys leaves the job's hash as it was. Reordering the table changes the arguments, and with them
// the hash, of jobs that use several options.
constexpr std::array kFields{
    Field{"text", Type::Text, kLipsync},      Field{"text-file", Type::Input, kLipsync},
    Field{"lang", Type::Text, kLipsync},      Field{"voice", Type::Text, kSay},
    Field{"rate", Type::Int, kSay},           Field{"look-at", Type::Point, kSay},
    Field{"max-chars", Type::Count, kBoth},   Field{"model", Type::Input, kBoth},
    Field{"tree", Type::Input, kBoth},        Field{"visemes", Type::Input, kBoth},
    Field{"fps", Type::Number, kBoth},        Field{"size", Type::Int, kBoth},
    Field{"view", Type::Text, kBoth},         Field{"orbit", Type::Number, kBoth},
    Field{"seed", Type::Seed, kBoth},
};
// Keys every job has or that choose its kind and outputs.
constexpr std::array kOwnKeys{"id", "say", "lipsync", "out", "render"};

const Field* FindField(const std::string& key) {
    for (const Field& f : kFields)
        if (key == f.key) return &f;
    return nullptr;
}

std::string TextValue(const json& value, const std::string& key) {
    if (!value.is_string()) throw ToolError(key + " must be a string");
    const std::string& text = value.get_ref<const std::string&>();
    // A command-line argument ends at its first NUL, so the rest of the text would be lost.
    if (text.find('\0') != std::string::npos) throw ToolError(key + " contains a NUL character");
    CheckText(text, key);
    return text;
}

std::int64_t IntegerValue(const json& value, const std::string& key, std::int64_t lo, std::int64_t hi) {
    if (!value.is_number_integer()) throw ToolError(key + " must be an integer");
    // Tested before the conversion to a signed value, which would turn 18446744073709551615 into
    // -1. The cast of hi relies on callers passing an upper bound that is not negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
        throw ToolError(key + " must be at most " + std::to_string(hi));
    const std::int64_t n = value.get<std::int64_t>();
    if (n < lo || n > hi) throw ToolError(key + " must be in [" + std::to_string(lo) + ", " + std::to_string(hi) + "]");
    return n;
}

// The number as the JSON writer prints it: 25 gives "25" and 29.97 gives "29.97".
std::string NumberText(const json& value, const std::string& key) {
    if (!value.is_number()) throw ToolError(key + " must be a number");
    return value.dump();
}

// The option's value as the command line writes it.
std::string OptionValue(const Field& f, const json& value, const std::string& folder, BatchJob& job) {
    const std::string key = f.key;
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    switch (f.type) {
    case Type::Text: return TextValue(value, key);
    case Type::Input: {
        const std::string path = PathInside(TextValue(value, key), folder, key);
        // Recorded as an input too, so a change to the file's contents changes the job's hash.
        job.inputs.push_back(path);
        return path;
    }
    case Type::Count: return std::to_string(IntegerValue(value, key, 1, kIntMax));
    case Type::Int: return std::to_string(IntegerValue(value, key, std::numeric_limits<int>::min(), kIntMax));
    // The range of an unsigned 32-bit number, 0 to 4294967295, which is why a seed may exceed what
    // the Int type takes.
    case Type::Seed: return std::to_string(IntegerValue(value, key, 0, std::numeric_limits<std::uint32_t>::max()));
    case Type::Number: return NumberText(value, key);
    case Type::Point:
        if (!value.is_array() || value.size() != 3) throw ToolError(key + " must be an array of three numbers");
        // The array [0, 1.5, 2] becomes "0,1.5,2".
        return NumberText(value[0], key) + "," + NumberText(value[1], key) + "," + NumberText(value[2], key);
    }
    return {};
}

// The job's text within its command's length limit (max-chars, or the
// default), and within what one argument of a command line may carry.
void CheckTextLength(const json& object, const std::string& key) {
    // Runs after the fields were checked: get_ref and get below count on a string and on a
    // max-chars of at least 1. A lipsync job without text has nothing to measure.
    if (!object.contains(key)) return;
    const std::string& text = object[key].get_ref<const std::string&>();
    const std::size_t limit =
        object.contains("max-chars") ? object["max-chars"].get<std::size_t>() : kDefaultMaxChars;
    if (CharacterCount(text) > limit)
        throw ToolError(key + ": longer than " + std::to_string(limit) + " characters (max-chars raises the limit)");
    constexpr std::size_t kLargestArgument = 128 * 1024;  // Linux's limit on one argument
    // Bytes, not characters: 50000 characters of three bytes each are 150000 bytes, over the
    // 131072 here even where max-chars allows them. The comparison is >= because the argument's
    // closing NUL counts towards the limit.
    if (text.size() >= kLargestArgument) throw ToolError(key + ": longer than a command line carries (128 KiB)");
}

std::string IdValue(const json& object) {
    if (!object.contains("id")) throw ToolError("the job has no id");
    const json& id = object["id"];
    // The integer 7 and the string "7" give the same id, so the two count as duplicates in one
    // manifest.
    if (id.is_number_integer()) return id.dump();
    if (!id.is_string() || id.get_ref<const std::string&>().empty())
        throw ToolError("id must be a non-empty string or an integer");
    if (id.get_ref<const std::string&>().size() > 200) throw ToolError("id is longer than 200 bytes");
    return TextValue(id, "id");
}

// An argument, prefix and value; a path value is also written relative to
// folder for relativeArgs.
void AddArg(BatchJob& job, const std::string& prefix, const std::string& value, bool path, const std::string& folder) {
    // Both lists get one entry a call, so their positions match. With folder /data/m, prefix
    // "--model=" and value /data/m/a.bin, args gets "--model=/data/m/a.bin" and relativeArgs
    // "--model=a.bin".
    job.args.push_back(prefix + value);
    job.relativeArgs.push_back(prefix + (path ? std::filesystem::path(value).lexically_relative(folder).string() : value));
}

// Which command the job runs, its first arguments, and where it writes.
void StartJob(const json& object, const std::string& folder, BatchJob& job) {
    const bool say = object.contains("say"), lipsync = object.contains("lipsync");
    // Equal means both keys or neither, and each is refused.
    if (say == lipsync) throw ToolError("a job has one of say (a text) and lipsync (a recording)");
    if (!object.contains("out")) throw ToolError("the job has no out (its output folder)");
    job.kind = say ? "say" : "lipsync";
    job.out = PathInside(TextValue(object["out"], "out"), folder, "out");
    // Without the key, a say job renders and a lipsync job does not.
    bool render = say;
    if (object.contains("render")) {
        if (!object["render"].is_boolean()) throw ToolError("render must be true or false");
        render = object["render"].get<bool>();
        if (say && !render) throw ToolError("render: a say job always renders (false is for lipsync jobs)");
    }
    AddArg(job, "", job.kind, false, folder);
    if (say) {
        AddArg(job, "--out=", job.out, true, folder);
    } else if (render) {
        AddArg(job, "--render=", job.out, true, folder);
    } else {
        // Without rendering the command is given two file names, both placed inside the job's
        // output folder.
        AddArg(job, "--out=", (std::filesystem::path(job.out) / "speech.sequence").string(), true, folder);
        AddArg(job, "--cues=", (std::filesystem::path(job.out) / "speech.cues.json").string(), true, folder);
    }
}

}  // namespace

std::string PathInside(const std::string& path, const std::string& folder, const std::string& key) {
    if (path.empty()) throw ToolError(key + " is empty");
    std::error_code error;
    const std::filesystem::path given(path);
    const std::filesystem::path full = given.is_absolute() ? given : std::filesystem::path(folder) / given;
    // Resolves links in the part of the path that exists and keeps the rest, as an output folder
    // may not be there yet. The test below must use this result, since a link inside the folder
    // can point out of it.
    std::filesystem::path real = std::filesystem::weakly_canonical(full, error);
    if (error) throw ToolError(key + " " + path + ": " + error.message());
    const std::filesystem::path relative = real.lexically_relative(folder);
    // Compares a whole path part: from /data/m, /data/m2/a is "../m2/a" and refused, while a file
    // named "..a" is accepted. This needs folder itself to be free of links.
    if (relative.empty() || *relative.begin() == "..")
        throw ToolError(key + " " + path + " is outside the manifest's folder");
    real = real.lexically_normal();
    // Trailing slashes are dropped so that "out" and "out/" become one string, as the search for
    // colliding output folders compares text. A lone "/" is kept.
    std::string text = real.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// In /data/m, {"id": 7, "say": "Hi", "out": "a", "rate": 5} becomes say --out=/data/m/a --rate=5
// -- Hi.
BatchJob JobFromObject(const json& object, const std::string& folder) {
    if (!object.is_object()) throw ToolError("a job is a JSON object");
    for (const auto& [key, value] : object.items()) {
        const bool own = std::find(kOwnKeys.begin(), kOwnKeys.end(), key) != kOwnKeys.end();
        if (!own && FindField(key) == nullptr) throw ToolError("unknown key \"" + Printable(key) + "\"");
    }
    BatchJob job;
    job.id = IdValue(object);
    StartJob(object, folder, job);
    const int kind = job.kind == "say" ? kSay : kLipsync;
    for (const Field& f : kFields) {
        if (!object.contains(f.key)) continue;
        // A known key of the other kind is an error rather than ignored: voice on a lipsync job
        // gives 1 & 2, which is 0.
        if ((f.kinds & kind) == 0) throw ToolError(std::string(f.key) + " is not an option of a " + job.kind + " job");
        AddArg(job, std::string("--") + f.key + "=", OptionValue(f, object[f.key], folder, job), f.type == Type::Input,
               folder);
    }
    // Ends the options, so a text that begins with a dash is still taken as the text.
    AddArg(job, "", "--", false, folder);
    if (kind == kSay) {
        AddArg(job, "", TextValue(object["say"], "say"), false, folder);
    } else {
        // The recording counts as an input like the option files, so editing it reruns the job.
        job.inputs.push_back(PathInside(TextValue(object["lipsync"], "lipsync"), folder, "lipsync"));
        AddArg(job, "", job.inputs.back(), true, folder);
    }
    CheckTextLength(object, kind == kSay ? "say" : "text");  // both are strings by now
    return job;
}

}  // namespace Tavora::Tool
