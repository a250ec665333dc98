/*
 * Turns raw WebSocket messages into values the server can act on. ParseClientMessage checks the
 * JSON form and the "type", then hands the object to the reader for that type; requests and
 * refusals come back in the same variant, so a caller handles both in one place. Faults of form
 * give a refusal that is not answerable, faults in the text of a "say" one that is. DecodeSamples
 * handles binary messages separately.
 */
#include "serve/client_message.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "common/text_check.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

RefusedMessage Refuse(std::string reason) { return RefusedMessage{std::move(reason), false}; }
RefusedMessage Decline(std::string reason) { return RefusedMessage{std::move(reason), true}; }

ClientMessage ReadListen(const nlohmann::json& message) {
    ListenRequest request;
    const auto rate = message.find("rate");
    if (rate != message.end()) {
        if (!rate->is_number_integer()) return Refuse("\"rate\" is not an integer");
        // Read as 64 bits and narrowed only after the range check: 4294983296 cut to 32 bits would
        // become 16000 and pass.
        const auto value = rate->get<std::int64_t>();
        if (value < kMinListenRate || value > kMaxListenRate)
            return Refuse("\"rate\" is outside [" + std::to_string(kMinListenRate) + ", " +
                          std::to_string(kMaxListenRate) + "]");
        request.rate = static_cast<int>(value);
    }
    return request;
}

ClientMessage ReadSay(const nlohmann::json& message, std::size_t maxChars) {
    const auto text = message.find("text");
    if (text == message.end() || !text->is_string()) return Refuse("\"say\" needs a \"text\" string");
    SayRequest request{text->get<std::string>()};
    try {
        CheckText(request.text, "the text");
    } catch (const ToolError& e) {
        // The exception ends here and its message becomes the reason of an answerable refusal.
        return Decline(e.what());
    }
    const std::size_t count = CharacterCount(request.text);
    if (count == 0) return Decline("the text is empty");
    if (count > maxChars) return Decline("the text is longer than " + std::to_string(maxChars) + " characters");
    return request;
}

}  // namespace

ClientMessage ParseClientMessage(std::string_view text, std::size_t maxChars) {
    // The false turns exceptions off: malformed text gives a discarded value, which the next line
    // tests.
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return Refuse("the message is not a JSON object");
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return Refuse("the message has no \"type\" string");
    const std::string& name = type->get_ref<const std::string&>();
    if (name == "listen") return ReadListen(message);
    if (name == "stop") return StopRequest{};
    if (name == "say") return ReadSay(message, maxChars);
    return Refuse("unknown message type \"" + Printable(name) + "\"");
}

bool DecodeSamples(const void* data, std::size_t size, std::vector<std::int16_t>& samples) {
    samples.clear();
    if (size % 2 != 0) return false;
    samples.resize(size / 2);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Low byte first whatever the machine's byte order: the bytes 0xFE 0xFF join to 0xFFFE, the
    // sample -2.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return true;
}

}  // namespace Tavora::Tool
