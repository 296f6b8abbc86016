// Feeds arbitrary text to the readers of the account service's answers, as each call reads its
// own: every answer type either reads the text or fails with std::invalid_argument, and what it
// read is written and read again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/core/data_reflection.hpp"
#include "sdk/account_data.hpp"

namespace {

template <class T>
void ReadAnswer(std::string_view text) {
    using Answer = NetWork::SDK::RequestData<T>;
    Answer answer;
    try {
        answer = Framework::Data::FromJsonText<Answer>(text);
    } catch (const std::invalid_argument&) {
        return;
    }
    const std::string written = Framework::Data::ToJsonText(answer);
    if (Framework::Data::ToJsonText(Framework::Data::FromJsonText<Answer>(written)) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace NetWork::SDK;
    ReadAnswer<AccountTokenData>(text);
    ReadAnswer<AccessKeyData>(text);
    ReadAnswer<EmailCodeData>(text);
    ReadAnswer<PhoneCodeData>(text);
    ReadAnswer<UserData>(text);
    ReadAnswer<AlipayResp>(text);
    ReadAnswer<WechatpayResp>(text);
    return 0;
}
