// `hotboot init`: writes a small, working game project that a team edits from there.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <string>

#include "apps/hotboot/command_error.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/embedded_files.hpp"
#include "apps/hotboot/printable.hpp"
#include "apps/hotboot/staged_directory.hpp"
#include "apps/hotboot/usage_check.hpp"
#include "engine/platform/files.hpp"

namespace Hotboot {
namespace {

namespace fs = std::filesystem;

struct InitOptions {
    std::string dir;
    std::string base = "http://127.0.0.1:8080";
};

constexpr const char* kTemplate = "init/";
constexpr const char* kPrivateKey = "keys/code-signing.pem";
constexpr const char* kPublicKey = "keys/code-signing.pub.pem";

struct KeyPair {
    std::string privatePem;
    std::string publicPem;
};

// The memory BIO's data has no terminating NUL, so the length has to come from the BIO; the text
// is copied because the buffer goes away with its BIO.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// A fresh Ed25519 key pair for signing the game code.
KeyPair MakeSigningKey() {
    // Each of these three may hold null after a failed call; the one check below covers them all
    // before the first PEM write uses them.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> privateBio(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> publicBio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher and no passphrase are given, so the private key comes out as plain PEM and only
    // its file mode and folder keep it from other users.
    if (!key || !privateBio || !publicBio ||
        PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
        throw CommandError("cannot make the code-signing key pair");
    }
    return {BioText(privateBio.get()), BioText(publicBio.get())};
}

// The scheme and authority of an http or https address, without a trailing "/"; its port.
std::pair<std::string, std::string> CheckedBase(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Group 1 is the scheme, group 3 the port's digits and group 4 an optional path, which stays
    // part of the base. A base ending in ":8443/game/" has lost its last slash by now and gives
    // port "8443".
    static const std::regex form(R"(^(https?)://[A-Za-z0-9.\-]+(:([0-9]{1,5}))?(/[A-Za-z0-9._~\-/]*)?$)");
    std::smatch match;
    if (!std::regex_match(base, match, form)) {
        throw CommandError("--base " + base +
                           ": not an http:// or https:// address the client can fetch from");
    }
    // Without an explicit port group 3 is unmatched, and the scheme's default is used, so the
    // template always gets a number for its port marker.
    std::string port = match[3].matched ? match[3].str() : (match[1] == "https" ? "443" : "80");
    return {base, port};
}

// A path as one word of a shell command line.
std::string ShellWord(const std::string& text) {
    // Text made only of characters the shell leaves alone stays unquoted. An empty text must not
    // take this way, since it would vanish from the command line; it becomes '' below.
    if (!text.empty() &&
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+=:") ==
            std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    // A single quote can't be escaped inside single quotes, so the quoting is closed, an escaped
    // quote is added and the quoting opens again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty: it would be found at every position and the loop
    // would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// `mode` applies under the umask, from the file's first byte on (the private key is never readable
// by others, not even while it is written).
void Write(const fs::path& file, std::string_view text, unsigned mode = 0666) {
    std::string error;
    // The parent is created first, so a name with folders in it, such as keys/code-signing.pem,
    // needs no preparation by the caller.
    if (!Engine::Files::CreateDirectories(file.parent_path(), &error) ||
        !Engine::Files::WriteAllText(file, text, &error, mode)) {
        throw CommandError(error);
    }
}

void CheckTarget(const fs::path& dir) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a symbolic link to a directory is refused
    // as not a directory.
    const auto status = fs::symlink_status(dir, ec);
    if (!fs::exists(status)) return;
    if (!fs::is_directory(status)) throw CommandError(dir.string() + ": not a directory");
    // On an error is_empty gives false, so a directory that can't be read is refused as well.
    if (!fs::is_empty(dir, ec)) {
        throw CommandError(dir.string() +
                           ": not empty; init writes a new project into an empty or new directory");
    }
}

void Init(const InitOptions& options) {
    // The address, the target and the key can each fail, so they are dealt with before the staging
    // directory is made.
    const auto [base, port] = CheckedBase(options.base);
    const fs::path dir = options.dir;
    CheckTarget(dir);
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // When the link to the running binary can't be read, the bare command name stands in, to be
    // found through PATH.
    const std::string hotboot = ShellWord(ec ? std::string("hotboot") : self.string());
    const KeyPair key = MakeSigningKey();

    StagedDirectory staged(dir);
    for (const auto& file : EmbeddedFilesUnder(kTemplate)) {
        std::string name(file.name.substr(std::string_view(kTemplate).size()));
        if (name == "gitignore") name = ".gitignore";  // a dot file in the source tree would apply there
        // The order keeps inserted text from being taken for a marker: the base can hold no "@"
        // after CheckedBase, the port is digits, and the binary's path, which might hold one, goes
        // in last.
        std::string text =
            Replaced(Replaced(Replaced(std::string(file.bytes), "@BASE@", base), "@PORT@", port), "@HOTBOOT@",
                     hotboot);
        // dump() adds the quotes and turns the PEM's line ends into \n, which keeps the file valid
        // JSON. The member is found by its exact spelling and spacing; a template written
        // differently would keep its empty key without an error.
        if (name == "build.json")
            text = Replaced(text, "\"codeSigningKey\": \"\"",
                            "\"codeSigningKey\": " + nlohmann::json(key.publicPem).dump());
        Write(staged.path() / name, text, name.ends_with(".sh") ? 0777 : 0666);
    }
    Write(staged.path() / "code" / "hotboot_module.h", *FindEmbeddedFile("include/hotboot_module.h"));
    // This write also creates the keys folder, so the folder's permissions can only be narrowed to
    // the owner afterwards.
    Write(staged.path() / kPrivateKey, key.privatePem, 0600);
    Write(staged.path() / kPublicKey, key.publicPem);
    fs::permissions(staged.path() / "keys", fs::perms::owner_all, ec);
    if (ec) throw CommandError((staged.path() / "keys").string() + ": " + ec.message());
    // The commit comes after every write and permission change, so an exception before it leaves
    // the project uncommitted.
    staged.Commit();
    std::cout << "wrote " << Printable(dir.string()) << ": a game project for " << base
              << "; its README.md says how to build, publish, serve and run it\n";
}

}  // namespace

void AddInitCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned; the callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<InitOptions>();
    auto* init = app.add_subcommand("init", "write a small, working game project into DIR (new or empty)");
    init->allow_extras();  // a mistyped option is named by CheckUsage
    auto* dir = init->add_option("DIR", options->dir, "the project's directory (required)")->type_name("DIR");
    init->add_option("--base", options->base,
                     "the address the project's CDN is served at (default http://127.0.0.1:8080)")
        ->type_name("URL");
    init->callback([init, dir, options] {
        if (CheckUsage(*init, {dir})) RunSubcommand("init", "", [&] { Init(*options); });
    });
}

}  // namespace Hotboot
