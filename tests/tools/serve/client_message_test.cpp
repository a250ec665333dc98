// The messages a page sends, as the server reads them.
#include <gtest/gtest.h>

#include "serve/client_message.h"

namespace Tavora::Tool {
namespace {

// Feeds texts to the message parser and bytes to the sample decoder directly, with no server or
// socket. Each row's text is parsed with a limit of 10, the variant that comes back is reduced to
// a Kind, and that is compared with the row. A refusal ends as kAnswer or kClose by its answerable
// flag, and must give a reason either way.
TEST(ClientMessageTest, ReadsRequestsAndRefusesTheRest) {
    enum Kind { kListen, kStop, kSay, kClose, kAnswer };
    struct Case {
        const char* text;
        Kind kind;
    };
    const Case cases[] = {
        {R"({"type":"listen","rate":16000})", kListen},
        {R"({"type":"listen"})", kListen},
        {R"({"type":"stop","extra":[1,2]})", kStop},
        {R"({"type":"say","text":"Hi there."})", kSay},
        {R"({"type":"say","text":"0123456789"})", kSay},     // at the limit
        {R"({"type":"say","text":"0123456789a"})", kAnswer},  // over it
        {R"({"type":"say","text":""})", kAnswer},
        {R"({"type":"say","text":"bell\u0007"})", kAnswer},
        {"{\"type\":\"say\",\"text\":\"\xff\"}", kClose},  // not UTF-8: not JSON either
        {R"({"type":"say"})", kClose},
        {R"({"type":"say","text":5})", kClose},
        {R"({"type":"listen","rate":7999})", kClose},
        {R"({"type":"listen","rate":48001})", kClose},
        {R"({"type":"listen","rate":16000.5})", kClose},
        {R"({"type":"listen","rate":"16000"})", kClose},
        {R"({"type":"dance"})", kClose},
        {R"({"type":1})", kClose},
        {R"(["listen"])", kClose},
        {R"({"type":"listen")", kClose},
        {"", kClose},
    };
    for (const Case& c : cases) {
        const ClientMessage message = ParseClientMessage(c.text, 10);
        // A variant holds one alternative at a time, so at most one of the tests below changes
        // this starting value.
        Kind kind = kClose;
        if (std::holds_alternative<ListenRequest>(message)) kind = kListen;
        if (std::holds_alternative<StopRequest>(message)) kind = kStop;
        if (std::holds_alternative<SayRequest>(message)) kind = kSay;
        if (const auto* refused = std::get_if<RefusedMessage>(&message)) {
            kind = refused->answerable ? kAnswer : kClose;
            EXPECT_FALSE(refused->reason.empty()) << c.text;
        }
        EXPECT_EQ(kind, c.kind) << c.text;
    }
    EXPECT_EQ(std::get<ListenRequest>(ParseClientMessage(R"({"type":"listen","rate":8000})", 10)).rate, 8000);
    EXPECT_EQ(std::get<SayRequest>(ParseClientMessage(R"({"type":"say","text":"h\u00e9"})", 10)).text, "h\xc3\xa9");
}

TEST(ClientMessageTest, DecodesLittleEndianSamples) {
    // The low byte comes first: ff 7f is 0x7fff, 32767, and 00 80 is 0x8000, -32768 as a signed
    // value, so both ends of the range are covered.
    const unsigned char bytes[] = {0x01, 0x00, 0xff, 0x7f, 0x00, 0x80, 0xff, 0xff};
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(DecodeSamples(bytes, sizeof bytes, samples));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 32767, -32768, -1}));
    // Three bytes leave half a sample over. The vector still holds four values from the call
    // above, so this also shows that a failed decode empties it.
    EXPECT_FALSE(DecodeSamples(bytes, 3, samples));
    EXPECT_TRUE(samples.empty());
}

}  // namespace
}  // namespace Tavora::Tool
