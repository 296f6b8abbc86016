/*
 * Works by character index over byte offsets that Start collects, so a multi-byte UTF-8 character
 * is not split. Start schedules Next, which advances count, lets ReadTag pass over markup while
 * tracking open names in unclosingTag, and hands the new position to Show. When nothing is left to
 * reveal, Next calls Stop, which sets count to -1 to mark the reader idle.
 */
#include "framework/core/text_reader.hpp"

#include <algorithm>

#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/event/event_center.hpp"

namespace Framework {
namespace {

int Characters(const std::vector<std::size_t>& offsets) { return static_cast<int>(offsets.size()) - 1; }

}  // namespace

TextReader::~TextReader() { Invocation::Cancel(invokeID); }

char TextReader::CharAt(int index) const {
    if (index < 0 || index >= Characters(_offsets)) return '\0';
    return (*text)[_offsets[static_cast<std::size_t>(index)]];
}

void TextReader::Start() {
    Engine::Text* element = uiText.Get();
    if (!element || !text || text->empty()) {
        Event::EventCenter::Dispatch(eventID);
        return;
    }
    _offsets.clear();
    // UTF-8 continuation bytes have the form 10xxxxxx and begin no character: "é!" yields 0 and 2,
    // then the size 3.
    for (std::size_t i = 0; i < text->size(); ++i)
        if ((static_cast<unsigned char>((*text)[i]) & 0xC0) != 0x80) _offsets.push_back(i);
    _offsets.push_back(text->size());
    unclosingTag.clear();
    count = 0;
    Schedule();
}

void TextReader::Schedule() {
    Invocation::Cancel(invokeID);  // one step at a time, however often Start or Resume is called
    invokeID = Invocation::InvokeRepeating(Engine::Action(_lifetime.token(), [this] { Next(); }), 0.0f, interval, -1, true);
}

void TextReader::Pause() { Invocation::Cancel(invokeID); }

void TextReader::Resume() {
    if (isReading() && invokeID == 0) Schedule();
}

void TextReader::Next() {
    if (!isReading()) return;
    const int length = Characters(_offsets);
    const int p = count;
    count = p + 1;
    // The last character is revealed by Stop: "abc" shows "a", then "ab", then the full text.
    if (count >= length) {
        Stop();
        return;
    }
    // With a three-character tag before "Hi", ReadTag answers 3 and count becomes 4, so the tag
    // and "H" appear together.
    if (CharAt(p) == '<') {
        int after = p;
        while (after < length && CharAt(after) == '<') after = ReadTag(after);
        count = after + 1;
    }
    if (count < length)
        Show(count);
    else
        Stop();
}

int TextReader::ReadTag(int at) {
    const int length = Characters(_offsets);
    auto textOf = [this](int from, int to) {
        return text->substr(_offsets[static_cast<std::size_t>(from)], _offsets[static_cast<std::size_t>(to)] - _offsets[static_cast<std::size_t>(from)]);
    };
    if (CharAt(at + 1) == '/') {
        int close = at + 2;
        while (close < length && CharAt(close) != '>') ++close;
        if (close >= length) return length;  // no ">": the rest is shown as it stands
        const std::string name = textOf(at + 2, close);
        // Searching by name lets tags close out of order; a closing tag with no open partner
        // changes nothing.
        if (auto it = std::find(unclosingTag.begin(), unclosingTag.end(), name); it != unclosingTag.end())
            unclosingTag.erase(it);
        return close + 1;
    }
    int nameEnd = -1;
    int close = at + 1;
    for (; close < length && CharAt(close) != '>'; ++close)
        if (CharAt(close) == '=') nameEnd = close;
    // Answering length pushes count past the end, so Next stops and the whole text appears in this
    // step.
    if (close >= length) return length;
    unclosingTag.push_back(textOf(at + 1, nameEnd < 0 ? close : nameEnd));
    return close + 1;
}

void TextReader::Show(int characters) {
    Engine::Text* element = uiText.Get();
    if (!element) return;
    std::string shown = text->substr(0, _offsets[static_cast<std::size_t>(characters)]);
    for (auto it = unclosingTag.rbegin(); it != unclosingTag.rend(); ++it) shown += "</" + *it + ">";
    element->text = std::move(shown);
}

void TextReader::Stop() {
    if (!isReading()) return;
    unclosingTag.clear();
    // Going idle and cancelling before the callback means complete may call Start without its new
    // schedule being cancelled here.
    count = -1;
    if (Engine::Text* element = uiText.Get()) element->text = *text;
    Invocation::Cancel(invokeID);
    Exec::Ex(complete);
    Event::EventCenter::Dispatch(eventID);
}

}  // namespace Framework
