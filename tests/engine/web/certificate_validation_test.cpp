/*
 * Checks that extra certificate checks can narrow the standard verification but not widen it. The
 * first tests call Verdict directly, passing the standard result as a flag; the later ones run a
 * local HTTPS server on its own thread and fetch from it with real requests. The registered checks
 * and the extra trusted certificates are static state shared by the whole process, so a test has
 * to take back what it adds, and a Connection is what ties a check to its removal.
 */
#include "engine/web/certificate_validation.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/web/web_request.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Engine;

namespace {

TEST(CertificateValidation, ChecksCanOnlyRefuse) {
    ServerCertificate certificate;
    certificate.subject = "/CN=example";
    EXPECT_FALSE(CertificateValidation::Verdict(false, certificate));

    Connection accepting = CertificateValidation::Add([](const ServerCertificate&) { return true; });
    EXPECT_FALSE(CertificateValidation::Verdict(false, certificate)) << "a check accepted a refused certificate";
    // The accepting check leaves the standard result as it is: false stays false above, true stays
    // true here.
    EXPECT_TRUE(CertificateValidation::Verdict(true, certificate));

    Connection refusing = CertificateValidation::Add([](const ServerCertificate& c) { return c.subject != "/CN=example"; });
    // One refusal is enough, although the accepting check is still registered and says yes.
    EXPECT_FALSE(CertificateValidation::Verdict(true, certificate));
    EXPECT_EQ(CertificateValidation::Count(), 2u);

    {
        // A check whose receiver is gone is not asked, and its connection outlives it harmlessly.
        auto owner = std::make_shared<int>(0);
        Connection onOwner = CertificateValidation::Add(
            CertificateValidation::Check(std::weak_ptr<int>(owner), [](const ServerCertificate&) { return false; }));
        // A default certificate does not have the subject that the refusing check looks for, so
        // the false here comes from the check bound to the owner alone.
        EXPECT_FALSE(CertificateValidation::Verdict(true, ServerCertificate{}));
        owner.reset();
        // The check holds its receiver weakly, so resetting the last owner silences it while its
        // connection still exists.
        EXPECT_TRUE(CertificateValidation::Verdict(true, ServerCertificate{}));
    }

    refusing = Connection();  // assigning over a connection ends it
    EXPECT_TRUE(CertificateValidation::Verdict(true, certificate));
    accepting.Disconnect();
    // Both outer connections have ended and the one in the block went with its scope, so nothing
    // is left for the next test.
    EXPECT_EQ(CertificateValidation::Count(), 0u);
}

// A check that throws refuses the certificate (the failure is logged); checks run on transfer
// threads, so one bound to an engine object is refused when it is added.
TEST(CertificateValidation, AFailingCheckRefusesAndEngineObjectsCannotBeReceivers) {
    // The thrown error is logged on purpose; the console is silenced around it to keep the test
    // output readable.
    Debug::SetConsoleEnabled(false);
    Connection failing =
        CertificateValidation::Add([](const ServerCertificate&) -> bool { throw std::runtime_error("check failed"); });
    // The standard result passed in is true, so the refusal comes from the exception.
    EXPECT_FALSE(CertificateValidation::Verdict(true, ServerCertificate{}));
    failing.Disconnect();
    Debug::SetConsoleEnabled(true);
    EXPECT_TRUE(CertificateValidation::Verdict(true, ServerCertificate{}));

    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    class Receiver : public Component {};
    auto* receiver = GameObject::Create("receiver")->AddComponent<Receiver>();
    EXPECT_THROW((void)CertificateValidation::Add(CertificateValidation::Check(receiver, [](const ServerCertificate&) {
                     return true;
                 })),
                 std::invalid_argument);
    // The throw comes before anything is registered, so there is no half-added check to remove.
    EXPECT_EQ(CertificateValidation::Count(), 0u);
}

TEST(CertificateValidation, SelfSignedServerIsRefusedWhateverTheChecksSay) {
    TestSupport::TempDir dir;
    std::string key = dir / "key.pem", cert = dir / "cert.pem";
    // The certificate signs itself, so no trusted authority stands behind it. The key is written
    // without a passphrase, which lets the server load it unattended.
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                          " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    httplib::SSLServer server(cert.c_str(), key.c_str());
    server.Get("/x", [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
    // Binding before the thread starts makes the port known here, while the thread does the
    // blocking accept loop.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });

    int seen = 0;
    Connection check = CertificateValidation::Add([&](const ServerCertificate&) {
        ++seen;
        return true;
    });
    {
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        auto request = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/x");
        request->SendWebRequest();
        ASSERT_TRUE(player.RunUntil([&] { return request->isDone(); }, 20));
        EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
        EXPECT_NE(request->error().find("SSL"), std::string::npos) << request->error();
    }
    // The standard verification fails first and the checks are not asked, so one that returns true
    // gets no chance to matter.
    EXPECT_EQ(seen, 0) << "a check saw a certificate the standard verification refused";
    check.Disconnect();
    server.stop();
    thread.join();
}

// A server whose certificate is signed by an authority the test trusts: the standard verification
// accepts it, and an extra check still sees each certificate of the chain and can refuse.
TEST(CertificateValidation, ChecksSeeTrustedChainsAndCanRefuseThem) {
    TestSupport::TempDir dir;
    const std::string d = dir.path().string();
    const std::string script =
        "cd " + d + " && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=HotbootTestCA -keyout ca.key -out ca.pem && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile ext.cnf -out server.pem";
    // The parentheses make the redirection cover the output of the whole chain and not just its
    // last command.
    ASSERT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0);
    httplib::SSLServer server((d + "/server.pem").c_str(), (d + "/server.key").c_str());
    server.Get("/x", [](const httplib::Request&, httplib::Response& response) { response.set_content("secure", "text/plain"); });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    CertificateValidation::SetExtraTrustedCertificates(d + "/ca.pem");

    std::vector<std::string> subjects;
    bool refuse = false;
    Connection check = CertificateValidation::Add([&](const ServerCertificate& certificate) {
        // The depth goes in front of the subject, so the authority at depth 1 is recorded as
        // "1/CN=HotbootTestCA".
        subjects.push_back(std::to_string(certificate.depth) + certificate.subject);
        return !refuse;
    });
    // Each fetch has its own player, so the second one makes a fresh connection, with a fresh
    // handshake that asks the check again. The request is shared and can still be read after its
    // player has gone.
    auto fetch = [&] {
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        auto request = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/x");
        request->SendWebRequest();
        EXPECT_TRUE(player.RunUntil([&] { return request->isDone(); }, 20));
        return request;
    };
    auto accepted = fetch();
    EXPECT_EQ(accepted->result(), WebRequestResult::Success) << accepted->error();
    EXPECT_EQ(accepted->text(), "secure");
    // The chain is walked from the authority down to the server's own certificate.
    EXPECT_EQ(subjects, (std::vector<std::string>{"1/CN=HotbootTestCA", "0/CN=127.0.0.1"}));

    // The check captured this flag by reference, so the same registration now refuses.
    refuse = true;
    auto refused = fetch();
    EXPECT_EQ(refused->result(), WebRequestResult::ConnectionError);
    EXPECT_NE(refused->error().find("SSL"), std::string::npos) << refused->error();

    check.Disconnect();
    CertificateValidation::SetExtraTrustedCertificates("");
    server.stop();
    thread.join();
}

}  // namespace
