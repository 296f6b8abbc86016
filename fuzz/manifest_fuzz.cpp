// Feeds arbitrary bytes to the manifest and language-table parsers. A parse either fails with the
// parse error or gives a message that writes back to bytes of its own size and reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "framework/locale/key_value.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/version_info.hpp"

namespace {

template <class Message>
void RoundTrip(std::span<const std::uint8_t> data) {
    Message message;
    try {
        message = Message::Parser.ParseFrom(data);
    } catch (const Framework::Protobuf::InvalidProtocolBufferException&) {
        return;
    }
    auto bytes = message.ToByteArray();
    if (bytes.size() != message.CalculateSize()) std::abort();
    if (!(Message::Parser.ParseFrom(std::span<const std::uint8_t>(bytes)) == message)) std::abort();
    Message copy = message.Clone();
    copy.MergeFrom(message);
    (void)message.ToString();
    (void)message.Hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    RoundTrip<Framework::Vcs::Packages>(bytes);
    RoundTrip<Framework::Vcs::AssetFullInfoList>(bytes);
    RoundTrip<Framework::Vcs::AssetWithNameAndSize>(bytes);
    RoundTrip<Framework::Vcs::Version>(bytes);
    RoundTrip<Framework::Locale::KeyValue>(bytes);
    return 0;
}
