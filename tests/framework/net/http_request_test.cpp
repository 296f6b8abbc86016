/*
 * Checks the static request helpers against a local server by reading back what arrived: method,
 * target and body. Get and Post hand back an operation that needs player frames to complete, while
 * GetFileSize returns its number directly. The certificate test needs no server and looks at the
 * registered check and its verdicts.
 */
#include "framework/net/http_request.hpp"

#include <gtest/gtest.h>

#include "engine/player.hpp"
#include "tests/support/fault_server.hpp"

using namespace Framework::Networking;
using TestSupport::Fault;
using TestSupport::FaultRule;

namespace {

class HttpRequestTest : public ::testing::Test {
protected:
    // Turns frames until the operation is done, then hands out its request. A timeout is recorded
    // as a failure but does not end the test.
    std::shared_ptr<Engine::WebRequest> Complete(const std::shared_ptr<Engine::WebRequestAsyncOperation>& operation) {
        EXPECT_TRUE(player.RunUntil([&] { return operation->isDone(); }, 20));
        return operation->webRequest();
    }
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
};

TEST_F(HttpRequestTest, PostSendsPairsAsFormFieldsAndRefusesAnOddCount) {
    server.AddFile("/p", "ok");
    // The flat list is read in pairs: a, 1, b, 2 becomes the body a=1&b=2.
    auto four = HttpRequest::Post(server.baseUrl() + "/p", {"a", "1", "b", "2"});
    ASSERT_TRUE(four);
    auto request = Complete(four);
    EXPECT_EQ(request->text(), "ok");
    // Three strings leave a key without a value, so the result is null and nothing is sent. The
    // count of 3 below covers the two other posts and the get.
    EXPECT_EQ(HttpRequest::Post(server.baseUrl() + "/p", {"a", "1", "b"}), nullptr);
    Complete(HttpRequest::Post(server.baseUrl() + "/p", {}));
    Complete(HttpRequest::Get(server.baseUrl() + "/p?x=1"));

    auto received = server.requests();
    ASSERT_EQ(received.size(), 3u) << "the odd call sent something";
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "a=1&b=2");
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(received[1].body, "");
    EXPECT_EQ(received[2].method, "GET");
    EXPECT_EQ(received[2].target, "/p?x=1");
}

TEST_F(HttpRequestTest, GetFileSizeReadsContentLength) {
    server.AddFile("/sized", std::string(12345, 's'));
    server.AddFile("/unsized", "abc");
    server.SetFault("/unsized", FaultRule::Of(Fault::NoLength));
    EXPECT_EQ(HttpRequest::GetFileSize(server.baseUrl() + "/sized"), 12345);
    // An answer without a Content-Length gives 0 rather than an exception, so 0 does not prove
    // that the file is empty.
    EXPECT_EQ(HttpRequest::GetFileSize(server.baseUrl() + "/unsized"), 0);
    EXPECT_EQ(server.requests().front().method, "HEAD");
    EXPECT_THROW(HttpRequest::GetFileSize(server.baseUrl() + "/missing"), WebException);
    // An address where no server is expected to listen covers a failed connection, next to the
    // HTTP failure above. Both end in WebException.
    EXPECT_THROW(HttpRequest::GetFileSize("http://127.0.0.1:1/x"), WebException);
}

TEST(HttpRequestCertificates, SetupAddsACheckThatRefusesPolicyErrors) {
    auto before = Engine::CertificateValidation::Count();
    const Engine::Connection check = HttpRequest::SetupSSLAndTLS();
    // The count is compared with its value before the call, because checks registered elsewhere
    // may already be present.
    EXPECT_EQ(Engine::CertificateValidation::Count(), before + 1);
    Engine::ServerCertificate certificate;
    EXPECT_TRUE(HttpRequest::CertificateValidation(certificate, Engine::SslPolicyErrors::None));
    EXPECT_FALSE(HttpRequest::CertificateValidation(certificate, Engine::SslPolicyErrors::RemoteCertificateChainErrors));
    EXPECT_TRUE(Engine::CertificateValidation::Verdict(true, certificate));
}

}  // namespace
