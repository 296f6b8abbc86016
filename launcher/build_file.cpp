/*
 * Turns a JSON build file into a BuildFile, or throws a BuildFileError that names the source and,
 * where one is at fault, the member. Load reads the bytes under a size cap and hands them to
 * Parse, which stops at the first fatal problem. Members are mostly read through a Reader, one for
 * the whole document and one for each nested section that is looked into. Unknown names and
 * settings that disagree are not fatal: they are added to the warnings of the returned BuildFile,
 * so a caller sees them only when parsing succeeds.
 */
#include "launcher/build_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <system_error>

#include "launcher/network_lines.hpp"

namespace {

using Json = nlohmann::json;

// Typed, checked access to the members of one JSON object. A getter either returns a value that
// passed its checks or throws through Fail, so its callers need no error paths of their own.
class Reader {
public:
    // `section` names the object read, when it is a member of the document ("analytics.").
    Reader(const Json& document, std::string source, std::string section = "")
        : _document(document), _source(std::move(source)), _section(std::move(section)) {}

    // The section prefix makes the path complete: with the section "analytics." and the member
    // "server" the message names "analytics.server". Since this never returns, code after a failed
    // check may rely on the check having held.
    [[noreturn]] void Fail(const std::string& member, const std::string& problem) const {
        throw BuildFileError("build file " + _source + ": member \"" + _section + member + "\": " + problem);
    }
    // Null means the member is absent, which only happens when it is not required. A member
    // written as JSON null is present and comes back as a pointer, so the type checks of the
    // callers refuse it instead of taking it as left out.
    const Json* Find(const std::string& member, bool required) const {
        auto it = _document.find(member);
        if (it == _document.end()) {
            if (required) Fail(member, "missing");
            return nullptr;
        }
        return &*it;
    }
    // With `required` set the result always holds a value, because a missing member throws in
    // Find; callers rely on this when they dereference it at once.
    std::optional<std::string> String(const std::string& member, bool required) const {
        const Json* value = Find(member, required);
        if (!value) return std::nullopt;
        if (!value->is_string()) Fail(member, "expected a string");
        return value->get<std::string>();
    }
    // Reads from the object passed in, not from the Reader's own, so the "lines." prefix is put
    // into the member name by hand. Exactly three non-empty web addresses are accepted, and one
    // bad entry refuses the whole set.
    std::array<std::string, 3> Lines(const Json& lines, const std::string& set) const {
        const std::string member = "lines." + set;
        auto it = lines.find(set);
        if (it == lines.end()) Fail(member, "missing");
        if (!it->is_array() || it->size() != 3) Fail(member, "expected an array of 3 strings");
        std::array<std::string, 3> result;
        for (std::size_t i = 0; i < 3; ++i) {
            if (!(*it)[i].is_string() || (*it)[i].get<std::string>().empty())
                Fail(member, "expected an array of 3 strings");
            result[i] = (*it)[i].get<std::string>();
            if (!NetworkLines::IsWebAddress(result[i])) Fail(member, "expected http or https addresses");
        }
        return result;
    }
    // An address the launcher sends requests to: http or https only.
    std::optional<std::string> Address(const std::string& member) const {
        // Absence is accepted here; a caller that needs the address must first ask for the member
        // as required.
        auto value = String(member, false);
        if (value && !NetworkLines::IsWebAddress(*value)) Fail(member, "expected an http or https address");
        return value;
    }

    // A string of `digits` lowercase hexadecimal digits.
    std::string HexId(const std::string& member, std::size_t digits) const {
        auto value = *String(member, true);
        if (value.size() != digits ||
            !std::all_of(value.begin(), value.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            Fail(member, "expected " + std::to_string(digits) + " lowercase hexadecimal digits");
        return value;
    }

    std::string NonEmpty(const std::string& member) const {
        auto value = *String(member, true);
        if (value.empty()) Fail(member, "must not be empty");
        return value;
    }
    // Seconds from 0 to SplashSettings::kMaxSeconds.
    std::optional<float> Seconds(const std::string& member) const {
        const Json* value = Find(member, false);
        if (!value) return std::nullopt;
        // The range is tested on the double, before the narrowing to float. Whole numbers and
        // fractions both count as numbers, and both ends of the range are accepted.
        if (!value->is_number() || !(value->get<double>() >= 0 && value->get<double>() <= SplashSettings::kMaxSeconds))
            Fail(member, "expected seconds from 0 to " + std::to_string(static_cast<int>(SplashSettings::kMaxSeconds)));
        return static_cast<float>(value->get<double>());
    }
    // Warns of each member of the object that is not in `known`.
    void WarnUnknown(std::initializer_list<std::string_view> known, std::vector<std::string>& warnings) const {
        for (const auto& [name, value] : _document.items())
            if (std::find(known.begin(), known.end(), name) == known.end())
                warnings.push_back("build file " + _source + ": unknown member \"" + _section + name + "\" is ignored");
    }

private:
    // Held by reference, so a Reader must not outlive the JSON object it reads. Parse keeps the
    // document alive for longer than each Reader it makes.
    const Json& _document;
    std::string _source;
    std::string _section;
};

// Top-level members that must be objects and are also kept as JSON text in `sections`. Parse looks
// inside four of them; "distributor" and "makerSdk" are only checked for being objects.
const std::set<std::string, std::less<>> laterSections = {"analytics", "crashReport", "distributor", "makerSdk",
                                                          "splash",    "update"};

}  // namespace

BuildFile BuildFile::Load(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code error;
    // Tested before opening, since on POSIX systems a directory can be opened for reading and
    // fails only at the read. If the test itself fails it answers false, and opening the file then
    // decides.
    if (std::filesystem::is_directory(file, error)) throw BuildFileError("build file " + name + ": is a directory");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BuildFileError("build file " + name + ": cannot be read");
    // Read one byte past the cap, so that a longer file (or an endless one) is told apart.
    std::string text(kMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail flags, which is the normal case here;
    // only the bad flag means a read error.
    if (in.bad()) throw BuildFileError("build file " + name + ": cannot be read");
    // The count of bytes really read drops the zero padding. A file of exactly kMaxBytes passes,
    // while a longer one fills the extra byte and is refused below.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxBytes)
        throw BuildFileError("build file " + name + ": longer than " + std::to_string(kMaxBytes) + " bytes");
    return Parse(text, name);
}

// `sourceName` serves only to name the input in messages and in the result; nothing is opened
// here.
BuildFile BuildFile::Parse(std::string_view json, std::string_view sourceName) {
    BuildFile build;
    build.source = std::string(sourceName);
    Json document;
    try {
        document = Json::parse(json);
    } catch (const Json::exception& error) {  // out_of_range too: a number too large
        throw BuildFileError("build file " + build.source + ": not valid JSON: " + error.what());
    }
    if (!document.is_object()) throw BuildFileError("build file " + build.source + ": expected a JSON object");
    const Reader reader(document, build.source);

    build.applicationVersion = *reader.String("applicationVersion", true);
    if (build.applicationVersion.empty()) reader.Fail("applicationVersion", "must not be empty");
    const auto platformName = *reader.String("platform", true);
    const auto platform = ParseReleasePlatform(platformName);
    if (!platform) reader.Fail("platform", "unknown channel \"" + platformName + "\"");
    build.platform = *platform;

    const Json* runtime = reader.Find("runtimeConfiguration", true);
    if (!runtime->is_object()) reader.Fail("runtimeConfiguration", "expected an object");
    try {
        // The member is written back to text because the runtime configuration has its own parser.
        // Its error is turned into a BuildFileError, so callers have one type to catch for a bad
        // configuration.
        build.runtimeConfiguration = std::make_shared<Framework::RuntimeConfiguration>(
            Framework::RuntimeConfiguration::Parse(runtime->dump(), build.source));
    } catch (const Framework::RuntimeConfigurationError& error) {
        reader.Fail("runtimeConfiguration", error.what());
    }
    const auto& runtimeConfiguration = *build.runtimeConfiguration;
    // An empty address is let through here and in the list below, unlike in "lines", where each
    // address must be filled in.
    if (runtimeConfiguration.versionUrl && !runtimeConfiguration.versionUrl->empty() &&
        !NetworkLines::IsWebAddress(*runtimeConfiguration.versionUrl))
        reader.Fail("runtimeConfiguration.versionUrl", "expected an http or https address");
    for (const auto& url : runtimeConfiguration.urls)
        if (!url.empty() && !NetworkLines::IsWebAddress(url))
            reader.Fail("runtimeConfiguration.urls", "expected http or https addresses");

    const Json* lines = reader.Find("lines", true);
    if (!lines->is_object()) reader.Fail("lines", "expected an object with \"production\" and \"test\"");
    build.productionLines = reader.Lines(*lines, "production");
    build.testLines = reader.Lines(*lines, "test");

    if (const Json* production = reader.Find("production", false)) {
        if (!production->is_boolean()) reader.Fail("production", "expected true or false");
        build.production = production->get<bool>();
    }
    if (const Json* sdk = reader.Find("sdkConfig", false)) {
        if (!sdk->is_object()) reader.Fail("sdkConfig", "expected an object");
        build.sdkConfig = sdk->dump();
    }
    build.localTestServer = reader.Address("localTestServer");
    build.intranetCheck = reader.Address("intranetCheck");
    // For the two signing keys only the JSON type is checked here, not the form of the key.
    build.codeSigningKey = reader.String("codeSigningKey", false);
    build.releaseSigningKey = reader.String("releaseSigningKey", false);
    if (const Json* unsignedCode = reader.Find("loadUnsignedCode", false)) {
        if (!unsignedCode->is_boolean()) reader.Fail("loadUnsignedCode", "expected true or false");
        build.loadUnsignedCode = unsignedCode->get<bool>();
    }
    build.accountService = reader.Address("accountService");

    // A section that is present but not an object is skipped here and refused by the loop over all
    // members further down. The same holds for the three sections after this one.
    if (const Json* analytics = reader.Find("analytics", false); analytics && analytics->is_object()) {
        const Reader section(*analytics, build.source, "analytics.");
        auto productionAppId = section.HexId("productionAppId", 32);
        auto testAppId = section.HexId("testAppId", 32);
        // Called only for its check: it makes "server" required, which Address does not. Without
        // it a missing server would leave the dereference below without a value.
        section.String("server", true);
        build.analytics = Analytics{std::move(productionAppId), std::move(testAppId), *section.Address("server")};
        section.WarnUnknown({"productionAppId", "testAppId", "server"}, build.warnings);
    }
    if (const Json* crash = reader.Find("crashReport", false); crash && crash->is_object()) {
        const Reader section(*crash, build.source, "crashReport.");
        // Unlike in "analytics", the server may be left out here.
        build.crashReport =
            CrashReport{section.NonEmpty("appId"), section.HexId("channelId", 10), section.Address("server")};
        section.WarnUnknown({"appId", "channelId", "server"}, build.warnings);
    }

    if (const Json* splash = reader.Find("splash", false); splash && splash->is_object()) {
        const Reader section(*splash, build.source, "splash.");
        if (const Json* logos = section.Find("logos", false)) {
            // An empty array passes this test and gives an empty list of logos. The element types
            // are checked first so that the conversion below cannot throw a JSON error past the
            // caller.
            const bool names = logos->is_array() && std::all_of(logos->begin(), logos->end(), [](const Json& logo) {
                return logo.is_string() && !logo.get<std::string>().empty();
            });
            if (!names) section.Fail("logos", "expected an array of texture names");
            build.splash.logos = logos->get<std::vector<std::string>>();
        }
        build.splash.fadeInDuration = section.Seconds("fadeInDuration");
        build.splash.stayDuration = section.Seconds("stayDuration");
        build.splash.fadeOutDuration = section.Seconds("fadeOutDuration");
        section.WarnUnknown({"logos", "fadeInDuration", "stayDuration", "fadeOutDuration"}, build.warnings);
    }

    if (const Json* update = reader.Find("update", false); update && update->is_object()) {
        const Reader section(*update, build.source, "update.");
        if (const Json* concurrency = section.Find("concurrency", false)) {
            // A number written as 2.0 is not an integer to the JSON library and is refused. An
            // integer too large for long long wraps to a negative one, so 18446744073709551615
            // becomes -1 and fails the lower bound.
            if (!concurrency->is_number_integer() || concurrency->get<long long>() < 1 ||
                concurrency->get<long long>() > kMaxUpdateConcurrency)
                section.Fail("concurrency", "expected a whole number from 1 to " + std::to_string(kMaxUpdateConcurrency));
            build.updateConcurrency = concurrency->get<int>();
        }
        section.WarnUnknown({"concurrency"}, build.warnings);
    }

    // A new top-level member that Parse reads must be added here or to laterSections, or it would
    // be used and still be reported as ignored.
    static const std::set<std::string, std::less<>> known = {
        "applicationVersion", "platform", "runtimeConfiguration", "lines",          "production",
        "sdkConfig",          "localTestServer", "intranetCheck",  "codeSigningKey", "accountService",
        "loadUnsignedCode",   "releaseSigningKey"};
    for (const auto& [name, value] : document.items()) {
        if (laterSections.contains(name)) {
            if (!value.is_object()) reader.Fail(name, "expected an object");
            // The whole section is stored, including members that were warned about above.
            build.sections[name] = value.dump();
        } else if (!known.contains(name)) {
            build.warnings.push_back("build file " + build.source + ": unknown member \"" + name + "\" is ignored");
        }
    }
    for (const auto& [name, value] : lines->items())
        if (name != "production" && name != "test")
            build.warnings.push_back("build file " + build.source + ": unknown member \"lines." + name +
                                     "\" is ignored");

    // The production-build test compares the runtime configuration's "AppVersion" with the
    // application version; say so when the flag and the test disagree.
    std::optional<std::string> appVersion;  // the last entry wins, as Init has it
    for (const auto& entry : build.runtimeConfiguration->strings)
        if (entry.key == "AppVersion") appVersion = entry.val;
    // A missing or empty "AppVersion" counts as production. With the application version "1.2.0",
    // an "AppVersion" of "1.2.0" means production and "1.2.1" means test.
    const bool testSaysProduction = !appVersion || appVersion->empty() || *appVersion == build.applicationVersion;
    // Only a warning: `production` keeps the value from the file and is not corrected to match the
    // test.
    if (testSaysProduction != build.production)
        build.warnings.push_back(
            "build file " + build.source + ": \"production\" is " + (build.production ? "true" : "false") +
            " but the runtime configuration's \"AppVersion\" makes this a " +
            (testSaysProduction ? "production" : "test") + " build, which is what runs");
    // Decided by the version test and not by the "production" flag, so a file that says false but
    // has matching versions still loses the permission. This has to come after both values are
    // read.
    if (build.loadUnsignedCode && testSaysProduction) {
        build.loadUnsignedCode = false;
        build.warnings.push_back("build file " + build.source +
                                 ": \"loadUnsignedCode\" is ignored: a production build loads only signed game code");
    }
    return build;
}
