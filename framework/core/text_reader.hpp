#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/delegate.hpp"
#include "engine/lifetime.hpp"
#include "engine/object.hpp"
#include "engine/ui/text.hpp"

namespace Framework {

// Reveals a text in a text element one character at a time (a typewriter), keeping rich-text
// markup balanced at every step: an opening tag, every tag right after it and the first character
// after them appear in one step, and each tag still open is closed after the shown part. Steps run
// every `interval` seconds of real time on the scheduler. Neither copied nor moved: the scheduled
// step refers to the reader, which cancels it when it goes.
class TextReader {
public:
    static constexpr int Capacity = 4;

    Engine::Handle<Engine::Text> uiText;
    std::optional<std::string> text;
    float interval = 0.05f;
    std::uint32_t eventID = 0;
    Engine::Action complete;  // called when reading ends by Stop

    TextReader() { unclosingTag.reserve(Capacity); }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    // Starts from the beginning (again, when reading). Without a text element or a text it only
    // dispatches `eventID`.
    void Start();
    void Pause();
    // Goes on from where Pause left it; nothing unless paused while reading.
    void Resume();
    // Shows the whole text and ends reading: `complete`, then `eventID`. Nothing when not reading.
    void Stop();

    bool isReading() const { return count >= 0; }
    int count = -1;  // characters of `text` shown
    std::uint32_t invokeID = 0;
    std::vector<std::string> unclosingTag;

private:
    void Schedule();
    void Next();
    // Reads the tag whose "<" is at character `at`; answers the character after its ">".
    int ReadTag(int at);
    char CharAt(int index) const;
    void Show(int characters);

    std::vector<std::size_t> _offsets;  // byte offset of each character of `text`, then its size
    Engine::Lifetime _lifetime;  // the scheduled step's: it never runs on a reader that has gone
};

}  // namespace Framework
