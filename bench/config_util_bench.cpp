// Costs of the per-request and per-frame helpers: signing and encrypting request bodies, bundle
// naming, and sensitive-word checks against a game-sized word list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/core/naming.hpp"
#include "framework/core/util.hpp"
#include "sdk/aes_helper_utility.hpp"
#include "sdk/common_utility.hpp"
#include "sdk/encrypt_util.hpp"

namespace {

// A sample request body shared by the signing, encryption and parsing benchmarks, with values of
// plausible length.
struct Body {
    std::string game_id = "10001";
    std::string account = "player@example.com";
    std::string password = "s3cret-pass";
    std::int32_t type = 1;
    std::string device = "0123456789abcdef0123456789abcdef";
    static constexpr auto Fields() {
        using namespace Framework::Data;
        // Ties each JSON name to its member. A member added above also needs an entry here, or
        // code that goes through Fields() will not see it.
        return FieldList(Field("game_id", &Body::game_id), Field("account", &Body::account),
                         Field("password", &Body::password), Field("type", &Body::type), Field("device", &Body::device));
    }
};

void BM_SignRequestBody(benchmark::State& state) {
    const Body body;
    for (auto _ : state) benchmark::DoNotOptimize(NetWork::SDK::EncryptUtil::GetMd5Hash(body, "secret-key"));
}
BENCHMARK(BM_SignRequestBody);

void BM_AesEncryptBody(benchmark::State& state) {
    // Serialized before the loop, so that the result is the cost of encryption without that of the
    // JSON.
    const std::string json = NetWork::SDK::CommonUtility::DataToJson(Body{});
    const std::string key = "AAECAwQFBgcICQoLDA0ODw==";
    for (auto _ : state) benchmark::DoNotOptimize(NetWork::SDK::AESHelperUtility::AESEncrypt(json, key, key));
}
BENCHMARK(BM_AesEncryptBody);

void BM_JsonToData(benchmark::State& state) {
    // The input is the codec's own output, so it holds each field the parser looks for.
    const std::string json = NetWork::SDK::CommonUtility::DataToJson(Body{});
    for (auto _ : state) benchmark::DoNotOptimize(NetWork::SDK::CommonUtility::JsonToData<Body>(json));
}
BENCHMARK(BM_JsonToData);

void BM_Md5NamingCached(benchmark::State& state) {
    Framework::Naming::Md5Naming naming;
    std::vector<std::string> names;
    for (int i = 0; i < 512; ++i) names.push_back("ui/window_" + std::to_string(i));
    // Asks for each name once, so that the timed loop meets only names seen before.
    for (const auto& n : names) naming.Get(n);
    std::size_t i = 0;
    // The mask wraps the index because 512 is a power of two: 512 & 511 is 0. Another number of
    // names needs another mask.
    for (auto _ : state) benchmark::DoNotOptimize(naming.Get(names[i++ & 511]));
}
BENCHMARK(BM_Md5NamingCached);

void BM_ContainsSensitive(benchmark::State& state) {
    std::vector<std::string> words;
    // Each word is a pattern of its own, ending in an optional letter. The text below contains
    // none of them, so no match can cut the check short.
    for (int i = 0; i < state.range(0); ++i) words.push_back("禁词" + std::to_string(i) + "[a-z]?");
    const std::string text = "这是一段普通的聊天内容，没有任何需要屏蔽的词语 hello world";
    for (auto _ : state) benchmark::DoNotOptimize(Framework::Util::ContainsSensitive(text, words));
    // Counts words rather than calls, which makes the runs with 100 and 2,000 words comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContainsSensitive)->Arg(100)->Arg(2000);

void BM_TrimText(benchmark::State& state) {
    // Fourteen Chinese characters and six Latin letters, so that both kinds are met.
    const std::string text = "玩家昵称ABCdef一二三四五六七八九十";
    for (auto _ : state) benchmark::DoNotOptimize(Framework::Util::Trim(text, 16, 2, 1));
}
BENCHMARK(BM_TrimText);

}  // namespace

BENCHMARK_MAIN();
