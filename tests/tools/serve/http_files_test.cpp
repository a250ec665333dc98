// The server's HTTP side: files of the folder only, by real path, GET only,
// with their content types, and the live page of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gltf/player_assets.h"
#include "serve/file_lookup.h"
#include "serve_test_support.h"
#include "tool_test_support.h"

namespace Tavora::Tool::Testing {
namespace {

// Starts a real server on a scratch folder in each fixture test and talks to it over loopback TCP.
// The fixture lays out a served folder, site, with a file beside it that must stay out of reach
// and links that lead inside or out. Tables of requests are then sent one by one and the status,
// and where it matters the body, is compared. Plain GETs go through HttpGet, while requests that
// need another method or chosen header fields are built by hand with Beast. The content type
// lookup is tested without a server.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class HttpFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Write(scratch.path() / "site/a.txt", "inside");
        Write(scratch.path() / "site/sub/b.js", "export {};");
        Write(scratch.path() / "site/player.json", "{}");
        Write(scratch.path() / "secret.txt", "outside");
        // A relative link is resolved from the folder that holds it, so this one leads from site
        // to the secret.txt beside it, and "up" below leads to the scratch folder itself.
        std::filesystem::create_symlink("../secret.txt", scratch.path() / "site/out");
        std::filesystem::create_symlink("a.txt", scratch.path() / "site/in");
        std::filesystem::create_directory_symlink("..", scratch.path() / "site/up");
    }
    // A fixture member outlives the locals of a test body, so the folder is still there until each
    // test's server has been destroyed.
    ScratchFolder scratch;
};

TEST_F(HttpFilesTest, ServesOnlyRegularFilesInsideTheFolder) {
    RunningServer server((scratch.path() / "site").string());
    struct Case {
        const char* target;
        int status;
        const char* body;  // nullptr: not checked
    };
    // The statuses tell three outcomes apart: 403 for a path that would leave the folder or holds
    // "..", 404 for a name that is no regular file in it, and 400 for a target that cannot be read
    // as a path, such as a broken escape, an encoded NUL or a missing leading slash. The escaped
    // rows show that dots and slashes are judged after decoding: %2e%2e is refused just as ".."
    // is.
    const Case cases[] = {
        {"/a.txt", 200, "inside"},
        {"/sub/b.js?v=2#x", 200, "export {};"},
        {"/./sub//b.js", 200, "export {};"},
        {"/in", 200, "inside"},              // a link that stays inside
        {"/out", 403, nullptr},              // a link out of the folder
        {"/up/secret.txt", 403, nullptr},    // through a linked folder out
        {"/../secret.txt", 403, nullptr},
        {"/sub/../a.txt", 403, nullptr},     // ".." is refused wherever it is
        {"/%2e%2e/secret.txt", 403, nullptr},
        {"/%2E%2e%2fsecret.txt", 403, nullptr},
        {"/sub%2F..%2F..%2Fsecret.txt", 403, nullptr},
        {"//etc/passwd", 404, nullptr},      // an absolute path is a name in the folder
        {"/sub", 404, nullptr},              // folders are not listed
        {"/sub/", 404, nullptr},
        {"/missing.txt", 404, nullptr},
        {"/a.txt%00.js", 400, nullptr},
        {"/a%zz", 400, nullptr},
        {"/a%2", 400, nullptr},
        {"a.txt", 400, nullptr},
    };
    for (const Case& c : cases) {
        const auto [status, body] = HttpGet(server.Port(), c.target);
        EXPECT_EQ(status, c.status) << c.target;
        if (c.body != nullptr) {
            EXPECT_EQ(body, c.body) << c.target;
        }
        // Checked for refusals too, whose bodies the table leaves open: an error answer must not
        // carry the outside file's text either.
        EXPECT_EQ(body.find("outside"), std::string::npos) << c.target;
    }
}

TEST_F(HttpFilesTest, ServesThePageOfItsOwnAndRefusesOtherMethods) {
    RunningServer server((scratch.path() / "site").string());
    const auto [status, page] = HttpGet(server.Port(), "/");
    EXPECT_EQ(status, 200);
    // SetUp writes no page and no scripts into site, so what answers here and in the loop below
    // comes from the server itself.
    EXPECT_NE(page.find("live.js"), std::string::npos);
    for (const char* file : {"/live.js", "/live-capture.js", "/live-rig.js", "/live-stream.js", "/live-timing.js"})
        EXPECT_EQ(HttpGet(server.Port(), file).first, 200) << file;
    // The library module is asked for only when PlayerAssets() has entries, so the test also
    // passes where that set is empty.
    if (!PlayerAssets().empty()) {
        EXPECT_EQ(HttpGet(server.Port(), "/three/three.module.js").first, 200);
    }

    net::io_context io;
    tcp::socket socket = Connect(io, server.Port());
    http::request<http::string_body> post{http::verb::post, "/a.txt", 11};
    post.set(http::field::host, "127.0.0.1");
    // Sets the length field from the body, here an empty one, so that the server can tell where
    // the request ends.
    post.prepare_payload();
    http::write(socket, post);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    EXPECT_EQ(response.result_int(), 405u);
    // A 405 answer has to name the methods that are allowed, which is GET alone.
    EXPECT_EQ(response[http::field::allow], "GET");
}

// On a loopback address, only requests that name a loopback host: a page
// elsewhere whose name was pointed here must not read the folder. A
// WebSocket from a page comes from the server's own page only.
TEST_F(HttpFilesTest, AnswersOnlyLoopbackNamesAndItsOwnPagesWebSockets) {
    RunningServer server((scratch.path() / "site").string());
    const std::string port = std::to_string(server.Port());
    // Host and origin are varied separately. The last row shows that a matching pair is not
    // enough: the host must be a loopback name as well. The origin "null" is refused, although a
    // request with no Origin field at all is let through.
    const struct {
        const char* host;  // nullptr: no Host field
        const char* origin;  // nullptr: no Origin field; "": not a WebSocket
        int status;
    } cases[] = {
        {"127.0.0.1", "", 200},
        {"localhost", "", 200},
        {"[::1]:8080", "", 200},
        {"evil.example", "", 403},
        {"evil.example:8080", "", 403},
        {"127.0.0.1.evil.example", "", 403},
        {nullptr, "", 403},
        {"127.0.0.1", nullptr, 101},
        {"127.0.0.1", "http://127.0.0.1", 101},
        {"127.0.0.1", "http://evil.example", 403},
        {"127.0.0.1", "null", 403},
        {"evil.example", "http://evil.example", 403},
    };
    for (const auto& c : cases) {
        const std::string shown = std::string(c.host ? c.host : "(none)") + " " + (c.origin ? c.origin : "(none)");
        net::io_context io;
        tcp::socket socket = Connect(io, server.Port());
        // The null test comes first because the second half reads through the pointer. An empty
        // origin thus gives a plain GET of /a.txt, expected to end in 200, and anything else a
        // handshake on /live, expected to end in 101.
        const bool upgrade = c.origin == nullptr || *c.origin != '\0';
        http::request<http::empty_body> request{http::verb::get, upgrade ? "/live" : "/a.txt", 11};
        if (c.host != nullptr) request.set(http::field::host, c.host);
        if (upgrade) {
            // The handshake is written out field by field instead of through a WebSocket client,
            // so the test chooses Host and Origin itself and reads the status of a refusal as an
            // ordinary response.
            request.set(http::field::upgrade, "websocket");
            request.set(http::field::connection, "Upgrade");
            request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
            request.set(http::field::sec_websocket_version, "13");
            if (c.origin != nullptr) request.set(http::field::origin, c.origin);
        }
        http::write(socket, request);
        beast::flat_buffer buffer;
        http::response_parser<http::empty_body> response;
        // The parser's body type is empty_body, which has no room for the text that a 200 or 403
        // may bring. Only the status is needed here, and the socket is dropped after it.
        response.skip(true);  // the header alone
        http::read_header(socket, buffer, response);
        EXPECT_EQ(static_cast<int>(response.get().result_int()), c.status) << shown;
    }
}

TEST(ContentTypeTest, FollowsTheExtension) {
    EXPECT_STREQ(ContentTypeOf("a/b.html"), "text/html; charset=utf-8");
    EXPECT_STREQ(ContentTypeOf("three/three.module.js"), "text/javascript; charset=utf-8");
    EXPECT_STREQ(ContentTypeOf("speech.glb"), "model/gltf-binary");
    EXPECT_STREQ(ContentTypeOf("speech.wav"), "audio/wav");
    EXPECT_STREQ(ContentTypeOf("three/LICENSE"), "application/octet-stream");
    // Without a dot, "js" is a whole file name and not an extension, so it gets the same fallback
    // type as LICENSE.
    EXPECT_STREQ(ContentTypeOf("js"), "application/octet-stream");
}

}  // namespace
}  // namespace Tavora::Tool::Testing
