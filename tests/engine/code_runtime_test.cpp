/*
 * These tests sign small test modules with key pairs made on the spot, hand them to
 * CodeRuntime::Load and judge the outcome by the returned pointer and the wording of the error.
 * The fixture reads two module images whose exported function answers different values, so a test
 * can tell whose code ran. The trusted key and the permission for unsigned modules are state of
 * CodeRuntime that outlives a test: a test sets what it needs before it loads, and TearDown puts
 * both back.
 */
#include "engine/code/code_runtime.hpp"

#include <gtest/gtest.h>

#include "engine/debug_log.hpp"
#include "engine/platform/files.hpp"
#include "tests/engine/code/test_keys.hpp"

namespace {

using namespace Engine;

using CodeTest::NewKeyPair;

class CodeRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetConsoleEnabled(false);
        auto bytes = Files::ReadAllBytes(HOTBOOT_TEST_MODULE_42);
        auto otherBytes = Files::ReadAllBytes(HOTBOOT_TEST_MODULE_7);
        // A fatal failure here keeps the test body from running, so the two dereferences below and
        // the tests themselves can rely on both images being there.
        ASSERT_TRUE(bytes && otherBytes);
        image = *bytes;
        otherImage = *otherBytes;
    }
    void TearDown() override {
        // A key or a permission left behind would change the next test: the NoKey.dll case, for
        // example, expects that no key is set when it starts.
        CodeRuntime::ClearTrustedKey();
        CodeRuntime::SetUnsignedAllowed(false);
        Debug::SetConsoleEnabled(true);
    }
    std::vector<std::uint8_t> image;       // answers 42
    std::vector<std::uint8_t> otherImage;  // answers 7
    // GoogleTest builds a new fixture object for each test, so each gets its own pair and a
    // signature made in one test does not verify under the key of another.
    CodeTest::KeyPair publisher = NewKeyPair();
};

TEST_F(CodeRuntimeTest, UnsignedTamperedOrForeignModulesAreRefused) {
    auto signedImage = *CodeRuntime::Sign(image, publisher.privatePem);
    auto tampered = signedImage;
    // Flips one bit in the middle. The size and the signed layout stay as they were, so the
    // refusal has to come from the signature check and not from the format check.
    tampered[tampered.size() / 2] ^= 0x01;
    auto foreign = *CodeRuntime::Sign(image, NewKeyPair().privatePem);
    const std::vector<std::uint8_t> garbage(64, 0x7f);
    // The 64 bytes are no loadable image, but the trusted publisher signs them. This case
    // therefore passes verification and fails one stage later, in the loader.
    auto signedGarbage = *CodeRuntime::Sign(garbage, publisher.privatePem);

    std::string error;
    // Has to run before SetTrustedKey: even a properly signed module is refused while there is no
    // key to check it against.
    EXPECT_EQ(CodeRuntime::Load("NoKey.dll", signedImage, &error), nullptr);
    EXPECT_NE(error.find("no trusted key"), std::string::npos) << error;

    ASSERT_TRUE(CodeRuntime::SetTrustedKey(publisher.publicPem));
    // A cut-off PEM text is refused and must leave the earlier key in place. The Garbage.dll case
    // below shows that it did: its signature still verifies, so the error is about loading and not
    // about a missing key.
    EXPECT_FALSE(CodeRuntime::SetTrustedKey(publisher.privatePem.substr(0, 20), &error));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // The reason tells which stage refused the module: the signed format first, then the
    // signature, then the loader. Empty input counts as not signed, not as a bad signature.
    const Case cases[] = {
        {"Unsigned.dll", image, "not a signed module"}, {"Tampered.dll", tampered, "does not verify"},
        {"Foreign.dll", foreign, "does not verify"},    {"Garbage.dll", signedGarbage, "cannot be loaded"},
        {"Empty.dll", {}, "not a signed module"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(CodeRuntime::Load(c.name, c.bytes, &error), nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // A refused module must not leave an entry under its name, or a later Find would hand out
        // something that was not accepted.
        EXPECT_EQ(CodeRuntime::Find(c.name), nullptr) << c.name;
    }
}

// Modules stay loaded for the process, so its name is one no other test loads.
TEST_F(CodeRuntimeTest, ASignedModuleLoadsFromMemoryAndAnswersItsSymbols) {
    ASSERT_TRUE(CodeRuntime::SetTrustedKey(publisher.publicPem));
    auto signedImage = CodeRuntime::Sign(image, publisher.privatePem);
    ASSERT_TRUE(signedImage);
    std::string error;
    const CodeModule* module = CodeRuntime::Load("Answer.dll", *signedImage, &error);
    ASSERT_NE(module, nullptr) << error;
    // The lookup goes by name alone and cannot check the type, so int() has to match the exported
    // declaration in the module.
    auto* answer = module->Function<int()>("hotboot_module_answer");
    ASSERT_NE(answer, nullptr);
    // This also proves that the module's static initialiser ran: it stores 42 - 1 = 41 and the
    // function adds 1. Without it the stored value would be 0 and the answer 1.
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(module->Symbol("no_such_symbol"), nullptr);
    // The same bytes under the same name give back the module that is already there, not a second
    // copy, so pointers to it stay comparable.
    EXPECT_EQ(CodeRuntime::Load("Answer.dll", *signedImage), module);
    EXPECT_EQ(CodeRuntime::Find("Answer.dll"), module);
    // Another module under a loaded name is refused: the first cannot be unloaded.
    EXPECT_EQ(CodeRuntime::Load("Answer.dll", *CodeRuntime::Sign(otherImage, publisher.privatePem), &error), nullptr);
    EXPECT_NE(error.find("another module is loaded under this name"), std::string::npos) << error;
    EXPECT_EQ(CodeRuntime::Find("Answer.dll"), module);
}

TEST_F(CodeRuntimeTest, EachModuleRunsItsOwnCode) {
    ASSERT_TRUE(CodeRuntime::SetTrustedKey(publisher.publicPem));
    // A refused module in between must not leave a path behind that the next one could be confused with.
    CodeRuntime::Load("Between.dll", *CodeRuntime::Sign(std::vector<std::uint8_t>(64, 1), publisher.privatePem));
    std::string error;
    const CodeModule* first = CodeRuntime::Load("First.dll", *CodeRuntime::Sign(image, publisher.privatePem), &error);
    ASSERT_NE(first, nullptr) << error;
    const CodeModule* second =
        CodeRuntime::Load("Second.dll", *CodeRuntime::Sign(otherImage, publisher.privatePem), &error);
    ASSERT_NE(second, nullptr) << error;
    ASSERT_NE(first, second);
    // Both modules export the same symbol name, so each lookup must stay within its own module.
    // Had the second load been answered with the first image, this pair would read 42 and 42.
    EXPECT_EQ(first->Function<int()>("hotboot_module_answer")(), 42);
    EXPECT_EQ(second->Function<int()>("hotboot_module_answer")(), 7);
}

TEST_F(CodeRuntimeTest, ALoadedNameIsAnsweredOnlyForBytesThatVerify) {
    ASSERT_TRUE(CodeRuntime::SetTrustedKey(publisher.publicPem));
    auto signedImage = *CodeRuntime::Sign(image, publisher.privatePem);
    const CodeModule* module = CodeRuntime::Load("Cached.dll", signedImage);
    ASSERT_NE(module, nullptr);
    auto tampered = signedImage;
    tampered[tampered.size() / 3] ^= 0x01;
    std::string error;
    // The name is loaded already, so a lookup by name ahead of the signature check would return
    // the module here. Verification has to come first on repeated loads too.
    EXPECT_EQ(CodeRuntime::Load("Cached.dll", tampered, &error), nullptr);
    EXPECT_NE(error.find("does not verify"), std::string::npos) << error;
    EXPECT_EQ(CodeRuntime::Load("Cached.dll", image, &error), nullptr);
    CodeRuntime::ClearTrustedKey();
    // Even the exact bytes that were accepted before are refused once the key is gone: an earlier
    // success does not stand in for a key.
    EXPECT_EQ(CodeRuntime::Load("Cached.dll", signedImage, &error), nullptr);
    EXPECT_NE(error.find("no trusted key"), std::string::npos) << error;
}

TEST_F(CodeRuntimeTest, AModuleThatIsNotReadyIsRefused) {
    ASSERT_TRUE(CodeRuntime::SetTrustedKey(publisher.publicPem));
    // The reason doubles as the module name in the loop below, which gives each case a distinct
    // name. An answer of 5 also shows that the host passed a matching ABI version, since the entry
    // point answers 1 for any other.
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {HOTBOOT_TEST_MODULE_NOINIT, "exports no HotbootModuleInit"},
        {HOTBOOT_TEST_MODULE_NOTREADY, "HotbootModuleInit answered 5"},
    };
    for (const auto& c : cases) {
        auto bytes = Files::ReadAllBytes(c.path);
        ASSERT_TRUE(bytes) << c.path;
        std::string error;
        EXPECT_EQ(CodeRuntime::Load(c.reason, *CodeRuntime::Sign(*bytes, publisher.privatePem), &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(CodeRuntime::Find(c.reason), nullptr);
    }
}

TEST_F(CodeRuntimeTest, ADeveloperBuildMayLoadUnsignedModulesWithAWarningEachTime) {
    std::vector<std::string> warnings;
    // Kept in a variable because removal has to be given a delegate equal to the one added. It
    // writes to a local vector, so it must be removed before the test returns.
    const Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Warning) warnings.push_back(message);
    };
    Debug::AddLogListener(listener);
    CodeRuntime::SetUnsignedAllowed(true);
    std::string error;
    // No key at all, then a key that the signature does not match.
    const CodeModule* unsignedModule = CodeRuntime::Load("UnsignedDev.dll", image, &error);
    ASSERT_NE(unsignedModule, nullptr) << error;
    EXPECT_EQ(unsignedModule->Function<int()>("hotboot_module_answer")(), 42);
    ASSERT_TRUE(CodeRuntime::SetTrustedKey(publisher.publicPem));
    // This one has a well-formed signature by a key that is not the trusted one. With unsigned
    // modules allowed, the mismatch becomes a warning instead of a refusal.
    const CodeModule* foreign =
        CodeRuntime::Load("ForeignDev.dll", *CodeRuntime::Sign(otherImage, NewKeyPair().privatePem), &error);
    ASSERT_NE(foreign, nullptr) << error;
    EXPECT_EQ(foreign->Function<int()>("hotboot_module_answer")(), 7);
    Debug::RemoveLogListener(listener);
    // Exactly one warning for each of the two loads, in load order. The assertion is fatal because
    // the lines below index into the vector.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("UnsignedDev.dll is loaded without a valid signature"), std::string::npos);
    EXPECT_NE(warnings[1].find("ForeignDev.dll is loaded without a valid signature"), std::string::npos);
}

}  // namespace
